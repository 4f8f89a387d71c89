using System;
using System.Collections.Generic;
using System.Text;
using System.Threading.Tasks;

namespace Halvard.Core
{
	// A function of another runtime (or of the server), called with its
	// arguments; gives the function's first result, or null.
	public delegate object Callback(params object[] args);

	// Every public class of a resource's assembly that derives from this one
	// is made once when the assembly loads; its constructor registers what
	// the resource does.
	public abstract class BaseScript
	{
		// Runs the handler for every event of that name; its parameters take
		// the event's arguments in order, converted to their types.
		protected void On(string eventName, Delegate handler)
		{
			ScriptDomain.Require().AddEventHandler(eventName, handler);
		}

		// As On, and players' events of the name reach the handler too: a
		// player's event reaches only names declared so.
		protected void OnNet(string eventName, Delegate handler)
		{
			ScriptDomain.Require().AddNetEventHandler(eventName, handler);
		}

		// While a handler runs, the event's source: "net:<id>" for a player's
		// event, "internal-net:<id>" for the server's events of a player
		// (connecting, joining, dropped), empty for the server's other events
		// and other resources'.
		public static string Source
		{
			get { return ScriptDomain.Require().EventSource; }
		}

		// While a handler runs for an event a player sent or the server raised
		// for a player, that player's net id as the natives take it ("3");
		// null otherwise.
		public static string Player
		{
			get { return ScriptDomain.Require().EventPlayer; }
		}

		// Sends an event to the player of that net id ("-1": every player).
		public static void TriggerClientEvent(string eventName, string target, params object[] args)
		{
			ScriptDomain.Require().TriggerClientEvent(eventName, target, args);
		}

		// The same in acknowledged fragments at bytesPerSecond (0 or less:
		// 25000), so a large event does not hold up the player's other traffic.
		public static void TriggerLatentClientEvent(string eventName, string target, int bytesPerSecond,
			params object[] args)
		{
			ScriptDomain.Require().TriggerLatentClientEvent(eventName, target, bytesPerSecond, args);
		}

		// The connected players' net ids as text, in ascending order.
		public static string[] GetPlayers()
		{
			return ScriptDomain.Require().GetPlayers();
		}

		// A player's identifiers ("ip:127.0.0.1", ...) and tokens, in order.
		public static string[] GetPlayerIdentifiers(string player)
		{
			return ScriptDomain.Require().GetPlayerIdentifiers(player);
		}

		public static string[] GetPlayerTokens(string player)
		{
			return ScriptDomain.Require().GetPlayerTokens(player);
		}

		// Runs the work once per server tick.
		protected void OnTick(Action work)
		{
			ScriptDomain.Require().AddTick(work);
		}

		// Runs the work once, at the first tick after the delay.
		public static void Delay(int milliseconds, Action then)
		{
			ScriptDomain.Require().AddDelay(milliseconds, then);
		}

		// The same as a task: `await Delay(1000);` goes on at that tick, on the
		// script thread.
		public static Task Delay(int milliseconds)
		{
			var done = new TaskCompletionSource<bool>();
			ScriptDomain.Require().AddDelay(milliseconds, () => done.SetResult(true));
			return done.Task;
		}

		// Triggers an event for every resource, at once.
		public static void TriggerEvent(string eventName, params object[] args)
		{
			ScriptDomain.Require().TriggerEvent(eventName, args);
		}

		// A console command: the handler runs with the caller's net id (0 for
		// the server's console), the arguments and the whole typed line, as
		// (int source, object[] args, string rawCommand). A restricted command
		// runs only for principals allowed command.<name>.
		public static void RegisterCommand(string commandName, Delegate handler, bool restricted)
		{
			if (commandName == null || handler == null)
			{
				throw new ArgumentNullException(commandName == null ? "commandName" : "handler");
			}
			ScriptDomain domain = ScriptDomain.Require();
			domain.InvokeNative(RegisterCommandNative, typeof(void),
				new object[] { commandName, domain.HoldReference(handler), restricted });
		}

		static readonly ulong RegisterCommandNative = Natives.Hash("REGISTER_COMMAND");

		// The resource's HTTP handler: (IDictionary<object, object> request,
		// IDictionary<object, object> response) for /<resource>/... while the
		// resource runs. The request holds "method", "path", "headers",
		// "address" and the Callback "setDataHandler"; the response the
		// Callbacks "writeHead", "write" and "send".
		public static void SetHttpHandler(Delegate handler)
		{
			if (handler == null)
			{
				throw new ArgumentNullException("handler");
			}
			ScriptDomain domain = ScriptDomain.Require();
			domain.InvokeNative(SetHttpHandlerNative, typeof(void), new object[] { domain.HoldReference(handler) });
		}

		static readonly ulong SetHttpHandlerNative = Natives.Hash("SET_HTTP_HANDLER");

		// Prints the values, separated by tabs, on the resource's channel.
		public static void Print(params object[] values)
		{
			var text = new StringBuilder();
			for (int i = 0; i < values.Length; ++i)
			{
				if (i > 0)
				{
					text.Append('\t');
				}
				text.Append(values[i] == null ? "null" : values[i].ToString());
			}
			ScriptDomain.Require().Print(text.Append('\n').ToString());
		}

		// Sends an HTTP request off the script's thread (method GET unless
		// given, data the body, headers the request's headers; options
		// "followLocation" (default true), "responseHeaders" (default false),
		// "timeout" in milliseconds, at most and by default 30000) and gives
		// its id, or -1 when the server refused it. The callback runs on the
		// script's thread when the request ends.
		public static int PerformHttpRequest(string url, HttpResponseCallback callback, string method = "GET",
			string data = "", IDictionary<string, string> headers = null, IDictionary<string, object> options = null)
		{
			return ScriptDomain.Require().PerformHttpRequest(url, callback, method, data, headers, options);
		}

		// The request as a task: awaiting it resumes on the script thread.
		// A request the server refused gives status 0 with that error.
		public static Task<HttpResponse> PerformHttpRequestAsync(string url, string method = "GET", string data = "",
			IDictionary<string, string> headers = null, IDictionary<string, object> options = null)
		{
			var answer = new TaskCompletionSource<HttpResponse>();
			int id = PerformHttpRequest(url, (status, body, responseHeaders, error) => answer.SetResult(
				new HttpResponse { Status = status, Body = body, Headers = responseHeaders, Error = error }),
				method, data, headers, options);
			if (id == -1)
			{
				answer.SetResult(new HttpResponse { Error = "The server refused the request; its warning says why." });
			}
			return answer.Task;
		}

		public static string ResourceName
		{
			get { return ScriptDomain.Require().ResourceName; }
		}

		// Exports.Add("name", fn) offers fn to other resources;
		// Exports["resource"]["name"](args) calls another's export.
		public static ExportDictionary Exports
		{
			get { return ScriptDomain.Require().Exports; }
		}
	}

	// Natives by their 64-bit hash (the lower-cased one-at-a-time hash of the
	// name). Arguments: integers, bools, floats (passed as 32-bit floats),
	// strings, byte arrays (as a pointer), delegates (as a reference text).
	// Results: void, bool, integers, float, string, Vector3, or object (the
	// native's msgpack result, unpacked). The class API calls every typed
	// native by name.
	public static class Natives
	{
		public static T Invoke<T>(ulong hash, params object[] args)
		{
			object result = ScriptDomain.Require().InvokeNative(hash, typeof(T), args);
			return result == null ? default(T) : (T)result;
		}

		public static void Invoke(ulong hash, params object[] args)
		{
			ScriptDomain.Require().InvokeNative(hash, typeof(void), args);
		}

		// The registry's own hash: only ASCII capitals fold, and every byte of
		// the UTF-8 text counts as a signed value, so a name with other
		// letters hashes as the Lua and JavaScript runtimes hash it.
		public static ulong Hash(string name)
		{
			uint value = 0;
			foreach (byte b in Encoding.UTF8.GetBytes(name))
			{
				byte folded = b >= (byte)'A' && b <= (byte)'Z' ? (byte)(b + 0x20) : b;
				value += unchecked((uint)(sbyte)folded);
				value += value << 10;
				value ^= value >> 6;
			}
			value += value << 3;
			value ^= value >> 11;
			value += value << 15;
			return value;
		}
	}

	public struct Vector2
	{
		public float X, Y;
		public Vector2(float x, float y) { X = x; Y = y; }
		public override string ToString() { return string.Format("vector2({0}, {1})", X, Y); }
	}

	public struct Vector3
	{
		public float X, Y, Z;
		public Vector3(float x, float y, float z) { X = x; Y = y; Z = z; }
		public override string ToString() { return string.Format("vector3({0}, {1}, {2})", X, Y, Z); }
	}

	public struct Vector4
	{
		public float X, Y, Z, W;
		public Vector4(float x, float y, float z, float w) { X = x; Y = y; Z = z; W = w; }
		public override string ToString() { return string.Format("vector4({0}, {1}, {2}, {3})", X, Y, Z, W); }
	}

	public struct Quaternion
	{
		public float X, Y, Z, W;
		public Quaternion(float x, float y, float z, float w) { X = x; Y = y; Z = z; W = w; }
		public override string ToString() { return string.Format("quat({0}, {1}, {2}, {3})", W, X, Y, Z); }
	}
}

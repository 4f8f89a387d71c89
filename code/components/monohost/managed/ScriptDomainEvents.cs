using System;
using System.Collections.Generic;

namespace Halvard.Core
{
	public partial class ScriptDomain
	{
		static readonly ulong TriggerEventNative = Natives.Hash("TRIGGER_EVENT_INTERNAL");
		static readonly ulong RegisterEventNative = Natives.Hash("REGISTER_RESOURCE_AS_EVENT_HANDLER");
		static readonly ulong RegisterNetEventNative = Natives.Hash("REGISTER_NET_EVENT");
		static readonly ulong TriggerClientEventNative = Natives.Hash("TRIGGER_CLIENT_EVENT_INTERNAL");
		static readonly ulong TriggerLatentClientEventNative = Natives.Hash("TRIGGER_LATENT_CLIENT_EVENT_INTERNAL");

		// The source of the event whose handlers run now ("net:<id>" for a
		// player's), empty outside them.
		public string EventSource { get; private set; } = "";

		// The player the running handlers' event was sent by ("net:<id>") or
		// raised for ("internal-net:<id>"): its net id as the natives take it;
		// null outside them and for other events.
		public string EventPlayer { get; private set; }

		static string PlayerOf(string source)
		{
			foreach (string prefix in new[] { "net:", "internal-net:" })
			{
				if (source.StartsWith(prefix, StringComparison.Ordinal))
				{
					string id = source.Substring(prefix.Length);
					uint parsed;
					// Digits only: no sign, no space, not empty.
					if (uint.TryParse(id, System.Globalization.NumberStyles.None, System.Globalization.CultureInfo.InvariantCulture, out parsed))
					{
						return id;
					}
				}
			}
			return null;
		}

		// Players' events of the name reach the handler too.
		public void AddNetEventHandler(string eventName, Delegate handler)
		{
			InvokeNative(RegisterNetEventNative, typeof(void), new object[] { eventName });
			AddEventHandler(eventName, handler);
		}

		// A payload goes as its bytes, which the native may read as far as their
		// length and no further.
		public void TriggerClientEvent(string eventName, string target, object[] args)
		{
			byte[] payload = MsgPack.PackArguments(args);
			InvokeNative(TriggerClientEventNative, typeof(void), new object[] { eventName, target, payload, payload.Length });
		}

		public void TriggerLatentClientEvent(string eventName, string target, int bytesPerSecond, object[] args)
		{
			byte[] payload = MsgPack.PackArguments(args);
			InvokeNative(TriggerLatentClientEventNative, typeof(void),
				new object[] { eventName, target, payload, payload.Length, bytesPerSecond });
		}

		// The entries of a list that natives give by count and index.
		static string[] ListOf(int count, Func<int, string> entry)
		{
			var list = new List<string>();
			for (int index = 0; index < count; ++index)
			{
				list.Add(entry(index));
			}
			return list.ToArray();
		}

		public string[] GetPlayers()
		{
			return ListOf(API.GetNumPlayerIndices(), index => API.GetPlayerFromIndex(index));
		}

		public string[] GetPlayerIdentifiers(string player)
		{
			return ListOf(API.GetNumPlayerIdentifiers(player), index => API.GetPlayerIdentifier(player, index));
		}

		public string[] GetPlayerTokens(string player)
		{
			return ListOf(API.GetNumPlayerTokens(player), index => API.GetPlayerToken(player, index));
		}

		public void AddEventHandler(string eventName, Delegate handler)
		{
			RequireScriptThread();
			List<Delegate> handlers;
			if (!m_eventHandlers.TryGetValue(eventName, out handlers))
			{
				handlers = new List<Delegate>();
				m_eventHandlers.Add(eventName, handlers);
				InvokeNative(RegisterEventNative, typeof(void), new object[] { eventName });
			}
			handlers.Add(handler);
		}

		public void TriggerEvent(string eventName, object[] args)
		{
			RequireScriptThread();
			byte[] payload = MsgPack.PackArguments(args);
			InvokeNative(TriggerEventNative, typeof(void), new object[] { eventName, payload, payload.Length });
		}

		int DeliverEvent(string eventName, byte[] payload, string source)
		{
			List<Delegate> handlers;
			if (eventName == null || !m_eventHandlers.TryGetValue(eventName, out handlers))
			{
				return Results.Ok;
			}
			Enter();
			try
			{
				object[] args;
				try
				{
					args = MsgPack.UnpackArguments(payload);
				}
				catch (Exception error)
				{
					PrintError("Could not read the arguments of event " + eventName, error);
					return Results.InvalidArgument;
				}
				string outerSource = EventSource;
				string outerPlayer = EventPlayer;
				EventSource = source ?? "";
				EventPlayer = PlayerOf(EventSource);
				try
				{
					foreach (Delegate handler in handlers.ToArray())
					{
						try
						{
							InvokeWith(handler, args);
						}
						catch (Exception error)
						{
							PrintError("Error in an event handler for " + eventName, error);
						}
					}
				}
				finally
				{
					EventSource = outerSource;
					EventPlayer = outerPlayer;
				}
				return Results.Ok;
			}
			finally
			{
				Leave();
			}
		}
	}
}

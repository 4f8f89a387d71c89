using System;
using System.Collections.Concurrent;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Reflection;
using System.Runtime.InteropServices;

namespace Halvard.Core
{
	// One resource's .NET runtime, inside the resource's own domain: loading
	// its assemblies, events, function references, natives, ticks and stack
	// walks. The host calls it on the thread that drives the resources.
	public unsafe partial class ScriptDomain
	{
		// The domain's runtime; each domain has its own statics.
		public static ScriptDomain Current;

		public static ScriptDomain Require()
		{
			if (Current == null)
			{
				throw new InvalidOperationException("no .NET resource runs in this domain");
			}
			return Current;
		}

		readonly IntPtr m_runtime;
		readonly IntPtr m_host;
		// The root domain's count of calls under way in this domain.
		readonly int* m_activeCalls;
		readonly IntPtr m_handler;
		public readonly int InstanceId;
		public readonly string ResourceName;
		readonly string m_channel;

		// The delegates behind the slots this domain took over, kept for as
		// long as the domain lives.
		readonly List<Delegate> m_slots = new List<Delegate>();

		readonly InvokeNativeFn m_invokeNative;
		readonly OpenFileFn m_openHostFile;
		readonly CanonicalizeRefFn m_canonicalizeRef;
		readonly SubmitBoundaryFn m_submitBoundaryStart;
		readonly SubmitBoundaryFn m_submitBoundaryEnd;
		readonly GetTextFn m_getLastErrorText;
		readonly InvokeReferenceFn m_invokeFunctionReference;
		readonly PointerResultFn m_pushRuntime;
		readonly PointerResultFn m_popRuntime;

		readonly Dictionary<string, List<Delegate>> m_eventHandlers = new Dictionary<string, List<Delegate>>();
		readonly List<Action> m_ticks = new List<Action>();
		readonly List<KeyValuePair<long, Action>> m_delays = new List<KeyValuePair<long, Action>>();
		readonly Stopwatch m_clock = Stopwatch.StartNew();
		readonly ScriptSynchronizationContext m_context = new ScriptSynchronizationContext();

		public ScriptDomain(IntPtr runtime, IntPtr host, int instanceId, IntPtr activeCalls)
		{
			m_activeCalls = (int*)activeCalls;
			m_runtime = runtime;
			m_host = host;
			InstanceId = instanceId;

			m_invokeNative = NativeCalls.Slot<InvokeNativeFn>(host, 3);
			m_openHostFile = NativeCalls.Slot<OpenFileFn>(host, 5);
			m_canonicalizeRef = NativeCalls.Slot<CanonicalizeRefFn>(host, 6);
			m_submitBoundaryStart = NativeCalls.Slot<SubmitBoundaryFn>(host, 8);
			m_submitBoundaryEnd = NativeCalls.Slot<SubmitBoundaryFn>(host, 9);
			m_getLastErrorText = NativeCalls.Slot<GetTextFn>(host, 10);
			m_invokeFunctionReference = NativeCalls.Slot<InvokeReferenceFn>(host, 11);

			m_handler = NativeCalls.CreateObject(InterfaceIds.RuntimeHandlerClass, InterfaceIds.RuntimeHandler);
			if (m_handler == IntPtr.Zero)
			{
				throw new InvalidOperationException("the script runtime handler is missing");
			}
			m_pushRuntime = NativeCalls.Slot<PointerResultFn>(m_handler, 3);
			m_popRuntime = NativeCalls.Slot<PointerResultFn>(m_handler, 5);

			ResourceName = ReadResourceName(host);
			m_channel = "script:" + ResourceName;

			MsgPack.PackReference = PackReference;
			MsgPack.UnpackReference = UnpackReference;
			TakeSlots();
		}

		static string ReadResourceName(IntPtr host)
		{
			IntPtr data = NativeCalls.QueryInterface(host, InterfaceIds.HostWithResourceData);
			if (data == IntPtr.Zero)
			{
				return "";
			}
			IntPtr name = IntPtr.Zero;
			NativeCalls.Slot<GetTextFn>(data, 3)(data, (IntPtr)(&name));
			string text = NativeCalls.FromUtf8(name) ?? "";
			NativeCalls.Release(data);
			return text;
		}

		void SetSlot(int face, int slot, Delegate function)
		{
			m_slots.Add(function);
			IntPtr table = ((IntPtr*)m_runtime)[face];
			((IntPtr*)table)[slot] = Marshal.GetFunctionPointerForDelegate(function);
		}

		void TakeSlots()
		{
			SetSlot(RuntimeObject.FileHandling, 4, new PointerResultFn((self, file) => LoadFile(NativeCalls.FromUtf8(file))));
			SetSlot(RuntimeObject.Events, 3, new TriggerEventFn((self, name, args, size, source) =>
				DeliverEvent(NativeCalls.FromUtf8(name), NativeCalls.Copy(args, size), NativeCalls.FromUtf8(source))));
			SetSlot(RuntimeObject.References, 3, new CallRefFn(CallRef));
			SetSlot(RuntimeObject.References, 4, new DuplicateRefFn(DuplicateRef));
			SetSlot(RuntimeObject.References, 5, new RemoveRefFn(RemoveRef));
			SetSlot(RuntimeObject.MemInfo, 3, new ResultFn(self => {
				GameInterface.GetMemoryUsage();
				return Results.Ok;
			}));
			SetSlot(RuntimeObject.MemInfo, 4, new PointerResultFn((self, bytes) => {
				*(long*)bytes = (long)GameInterface.GetMemoryUsage();
				return Results.Ok;
			}));
			SetSlot(RuntimeObject.StackWalking, 3, new WalkStackFn(WalkStack));
		}

		// The stack depths at which this thread's activations in this domain
		// began, innermost last.
		[ThreadStatic]
		static List<IntPtr> t_entryDepths;

		// Marks a call-out boundary: it names its activation's entry depth, and
		// the walk ends the activation at the first call-out above that depth
		// (InvokeNative or InvokeReference), so a call-out costs no stack walk.
		const long CallOutBoundary = 1L << 62;

		// Script code runs between these two: the runtime is current for the
		// host, and the stack depth at entry bounds this activation's frames.
		void Enter()
		{
			m_pushRuntime(m_handler, m_runtime);
			IntPtr depth;
			GameInterface.SnapshotStackBoundary(out depth);
			m_submitBoundaryStart(m_host, (IntPtr)(&depth), sizeof(IntPtr));
			(t_entryDepths ?? (t_entryDepths = new List<IntPtr>())).Add(depth);
			++*m_activeCalls;
			m_context.MakeCurrent();
		}

		void Leave()
		{
			ScriptSynchronizationContext.RestoreOuter();
			--*m_activeCalls;
			t_entryDepths.RemoveAt(t_entryDepths.Count - 1);
			m_popRuntime(m_handler, m_runtime);
		}

		// The host serves natives, events and function references only on the
		// thread that runs scripts, inside an activation: anywhere else (a
		// thread the resource started, a continuation that left the script
		// thread) the call is refused before it reaches the host.
		void RequireScriptThread()
		{
			if (t_entryDepths == null || t_entryDepths.Count == 0)
			{
				throw new InvalidOperationException("Resource " + ResourceName + " called the server from a thread of " +
					"its own: natives, events and function references work only on its script thread (where its " +
					"handlers, ticks, delays and awaits run)");
			}
		}

		// Before the runtime calls out of itself: the frames from the first
		// call-out above this activation's entry belong to whatever it calls.
		void MarkCallOut()
		{
			long entry = t_entryDepths != null && t_entryDepths.Count > 0 ? t_entryDepths[t_entryDepths.Count - 1].ToInt64() : 0;
			IntPtr boundary = new IntPtr(CallOutBoundary | entry);
			m_submitBoundaryEnd(m_host, (IntPtr)(&boundary), sizeof(IntPtr));
		}

		public void Print(string text)
		{
			GameInterface.PrintLog(m_channel, text);
		}

		void PrintError(string what, Exception error)
		{
			var invocation = error as TargetInvocationException;
			if (invocation != null && invocation.InnerException != null)
			{
				error = invocation.InnerException;
			}
			Print(what + ": " + error + "\n");
		}

		byte[] ReadHostFile(string name)
		{
			IntPtr stream = IntPtr.Zero;
			IntPtr fileName = NativeCalls.Utf8(name);
			try
			{
				if (m_openHostFile(m_host, fileName, (IntPtr)(&stream)) < 0 || stream == IntPtr.Zero)
				{
					return null;
				}
			}
			finally
			{
				NativeCalls.FreeText(fileName);
			}
			try
			{
				ulong length = 0;
				if (NativeCalls.Slot<StreamLengthFn>(stream, 6)(stream, (IntPtr)(&length)) < 0 || length > int.MaxValue)
				{
					return null;
				}
				var bytes = new byte[length];
				int filled = 0;
				var read = NativeCalls.Slot<StreamReadFn>(stream, 3);
				fixed (byte* start = bytes)
				{
					while ((ulong)filled < length)
					{
						uint got = 0;
						if (read(stream, (IntPtr)(start + filled), (uint)((int)length - filled), (IntPtr)(&got)) < 0 || got == 0)
						{
							break;
						}
						filled += (int)got;
					}
				}
				if ((ulong)filled != length)
				{
					return null;
				}
				return bytes;
			}
			finally
			{
				NativeCalls.Release(stream);
			}
		}

		int LoadFile(string name)
		{
			Enter();
			try
			{
				byte[] image = ReadHostFile(name);
				if (image == null)
				{
					Print("Could not read " + name + " in resource " + ResourceName + "\n");
					return Results.InvalidArgument;
				}
				// mcs -debug writes the symbols beside the assembly.
				string baseName = name.EndsWith(".dll", StringComparison.OrdinalIgnoreCase) ? name.Substring(0, name.Length - 4) : name;
				byte[] symbols = ReadHostFile(baseName + ".pdb") ?? ReadHostFile(name + ".mdb");
				Assembly assembly = symbols != null ? Assembly.Load(image, symbols) : Assembly.Load(image);
				foreach (Type type in assembly.GetTypes())
				{
					if (type.IsPublic && !type.IsAbstract && type.IsSubclassOf(typeof(BaseScript)))
					{
						Activator.CreateInstance(type);
					}
				}
				return Results.Ok;
			}
			catch (Exception error)
			{
				PrintError("Error loading script " + name + " in resource " + ResourceName, error);
				return Results.InvalidArgument;
			}
			finally
			{
				Leave();
			}
		}

		public void Tick()
		{
			Enter();
			try
			{
				ReleasePackedReferences();
				DeleteDroppedReferences();
				RunDueDelays();
				m_context.RunPosted(error => PrintError("Error after an await in " + ResourceName, error));
				foreach (Action work in m_ticks.ToArray())
				{
					try
					{
						work();
					}
					catch (Exception error)
					{
						PrintError("Error in a tick of " + ResourceName, error);
					}
				}
			}
			finally
			{
				Leave();
			}
		}

		public void AddTick(Action work)
		{
			RequireScriptThread();
			m_ticks.Add(work);
		}

		public void AddDelay(int milliseconds, Action then)
		{
			RequireScriptThread();
			m_delays.Add(new KeyValuePair<long, Action>(m_clock.ElapsedMilliseconds + Math.Max(0, milliseconds), then));
		}

		void RunDueDelays()
		{
			long now = m_clock.ElapsedMilliseconds;
			var due = m_delays.FindAll(delay => delay.Key <= now);
			m_delays.RemoveAll(delay => delay.Key <= now);
			foreach (var delay in due)
			{
				try
				{
					delay.Value();
				}
				catch (Exception error)
				{
					PrintError("Error in a delayed call of " + ResourceName, error);
				}
			}
		}

		// Turns the unpacked values into the delegate's parameter types and
		// calls it; missing arguments are the parameters' defaults. A params
		// array last (a Callback's) takes every value from its place on.
		static object InvokeWith(Delegate function, object[] values)
		{
			ParameterInfo[] parameters = function.GetType().GetMethod("Invoke").GetParameters();
			var arguments = new object[parameters.Length];
			for (int i = 0; i < parameters.Length; ++i)
			{
				Type type = parameters[i].ParameterType;
				if (i == parameters.Length - 1 && type.IsArray && parameters[i].IsDefined(typeof(ParamArrayAttribute), false))
				{
					Type element = type.GetElementType();
					var rest = Array.CreateInstance(element, Math.Max(0, values.Length - i));
					for (int j = 0; j < rest.Length; ++j)
					{
						rest.SetValue(ConvertTo(values[i + j], element), j);
					}
					arguments[i] = rest;
					break;
				}
				object value = i < values.Length ? values[i] : null;
				arguments[i] = ConvertTo(value, type);
			}
			return function.DynamicInvoke(arguments);
		}

		static object ConvertTo(object value, Type type)
		{
			if (value == null)
			{
				return type.IsValueType ? Activator.CreateInstance(type) : null;
			}
			if (type.IsInstanceOfType(value))
			{
				return value;
			}
			if (type == typeof(object[]) && value is ICollection<object>)
			{
				return new List<object>((ICollection<object>)value).ToArray();
			}
			if (value is IConvertible && typeof(IConvertible).IsAssignableFrom(type))
			{
				return Convert.ChangeType(value, type, System.Globalization.CultureInfo.InvariantCulture);
			}
			throw new InvalidCastException("cannot pass a " + value.GetType().Name + " as " + type.Name);
		}
	}
}

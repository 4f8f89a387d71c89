using System;
using System.Collections.Generic;

namespace Halvard.Core
{
	public partial class ScriptDomain
	{
		static readonly ulong TriggerEventNative = Natives.Hash("TRIGGER_EVENT_INTERNAL");
		static readonly ulong RegisterEventNative = Natives.Hash("REGISTER_RESOURCE_AS_EVENT_HANDLER");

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

		public unsafe void TriggerEvent(string eventName, object[] args)
		{
			RequireScriptThread();
			byte[] payload = MsgPack.PackArguments(args);
			fixed (byte* bytes = payload)
			{
				InvokeNative(TriggerEventNative, typeof(void), new object[] { eventName, (IntPtr)bytes, payload.Length });
			}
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
				return Results.Ok;
			}
			finally
			{
				Leave();
			}
		}
	}
}

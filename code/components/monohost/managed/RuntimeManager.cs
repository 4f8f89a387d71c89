using System;

namespace Halvard.Core
{
	// The host's object factory questions, answered in the root domain.
	public static class RuntimeManager
	{
		public static readonly Guid MonoScriptRuntimeClass = new Guid("6c5a3e7f-2d41-4b8e-9f03-7e1c5d2a9b46");

		public static void Initialize()
		{
			RuntimeObject.BuildSharedThunks();
		}

		public static Guid[] GetImplementedClasses(Guid interfaceId)
		{
			MonoScriptRuntime.UnloadPendingDomains();
			return RuntimeObject.Implements(interfaceId) ? new[] { MonoScriptRuntimeClass } : new Guid[0];
		}

		// The new object's interface pointer with one reference, or zero.
		public static IntPtr CreateObjectInstance(Guid classId, Guid interfaceId)
		{
			MonoScriptRuntime.UnloadPendingDomains();
			if (classId != MonoScriptRuntimeClass || !RuntimeObject.Implements(interfaceId))
			{
				return IntPtr.Zero;
			}
			return new MonoScriptRuntime().Create(interfaceId);
		}
	}

	// Ticks whatever runs in the current domain; the host calls it inside
	// each resource's domain.
	public static class InternalManager
	{
		public static void TickGlobal()
		{
			ScriptDomain current = ScriptDomain.Current;
			if (current != null)
			{
				current.Tick();
			}
		}
	}
}

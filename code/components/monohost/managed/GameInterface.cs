using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Halvard.Core
{
	// The host's services: eleven internal calls the host registers before
	// it loads this assembly, and its tick entry for one domain.
	public static class GameInterface
	{
		[MethodImpl(MethodImplOptions.InternalCall)]
		public static extern void PrintLog(string channel, string message);

		[MethodImpl(MethodImplOptions.InternalCall)]
		public static extern void fwFree(IntPtr block);

		[MethodImpl(MethodImplOptions.InternalCall)]
		public static extern ulong GetMemoryUsage();

		[MethodImpl(MethodImplOptions.InternalCall)]
		public static extern bool WalkStackBoundary(string resourceName, IntPtr start, IntPtr end, out byte[] frames);

		[MethodImpl(MethodImplOptions.InternalCall)]
		public static extern bool SnapshotStackBoundary(out IntPtr boundary);

		[MethodImpl(MethodImplOptions.InternalCall)]
		public static extern IntPtr MakeMemoryBuffer(byte[] bytes);

		[MethodImpl(MethodImplOptions.InternalCall)]
		public static extern IntPtr MakeScriptBuffer();

		[MethodImpl(MethodImplOptions.InternalCall)]
		public static extern IntPtr GetScriptBufferAddress(IntPtr cell);

		[MethodImpl(MethodImplOptions.InternalCall)]
		public static extern byte[] ReadScriptBuffer(IntPtr cell);

		// What the slots of the call about to go to the host hold, so that a
		// native never takes a number for a text (ArgumentKinds.h).
		[MethodImpl(MethodImplOptions.InternalCall)]
		public static extern void PublishArgumentRecord(IntPtr slots, IntPtr record);

		// 1 for a native of the catalogue that hands out text, 2 for one that
		// hands out an object, 0 for any other.
		[MethodImpl(MethodImplOptions.InternalCall)]
		public static extern int PointerResultOf(ulong hash);

		[DllImport("monohost", EntryPoint = "GI_TickInDomain")]
		static extern void TickInDomainNative(IntPtr appDomain);

		// The host takes the domain object itself; the reference stays on this
		// frame for the call, so the collector keeps the object where it is.
		public static unsafe void TickInDomain(AppDomain domain)
		{
			object target = domain;
			TypedReference reference = __makeref(target);
			IntPtr address = *(IntPtr*)((IntPtr*)&reference)[1];
			TickInDomainNative(address);
			GC.KeepAlive(target);
		}
	}
}

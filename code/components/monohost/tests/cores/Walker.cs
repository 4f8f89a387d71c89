using System;
using System.Runtime.CompilerServices;
using Halvard.Core;

// Built as Game.dll, a script's assembly, and as SystemProbe.dll, whose name
// marks its frames as the runtime's own.
namespace Probe
{
	public static class Walker
	{
		public static byte[] Walk(string resourceName)
		{
			byte[] frames;
			// The test expects this call on line 15.
			GameInterface.WalkStackBoundary(resourceName, IntPtr.Zero, IntPtr.Zero, out frames);
			return frames;
		}

		// A script frame below a call-out; the frame above it belongs to
		// whatever was called, and the walk leaves it out.
		[MethodImpl(MethodImplOptions.NoInlining)]
		public static byte[] WalkBelowCallOut(string resourceName)
		{
			return Halvard.Core.ScriptDomain.InvokeNative(resourceName);
		}

		[MethodImpl(MethodImplOptions.NoInlining)]
		public static byte[] CalledOut(string resourceName)
		{
			byte[] frames;
			GameInterface.WalkStackBoundary(resourceName, new IntPtr(1L << 62), IntPtr.Zero, out frames);
			return frames;
		}
	}
}

// Stands in for the core's call-out, which the walk recognises by name.
namespace Halvard.Core
{
	public static class ScriptDomain
	{
		[MethodImpl(MethodImplOptions.NoInlining)]
		public static byte[] InvokeNative(string resourceName)
		{
			return Probe.Walker.CalledOut(resourceName);
		}
	}
}

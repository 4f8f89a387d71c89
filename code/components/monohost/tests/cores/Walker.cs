using System;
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
			// The test expects this call on line 14.
			GameInterface.WalkStackBoundary(resourceName, IntPtr.Zero, IntPtr.Zero, out frames);
			return frames;
		}
	}
}

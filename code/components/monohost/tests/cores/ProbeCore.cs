using System;
using System.IO;
using System.Runtime.CompilerServices;

// A small managed core for the host's in-process tests. Its answers depend
// on the first byte of the id asked about, so one assembly serves every row
// of the factory tables. Built a second time with WITHOUT_TICK, it lacks
// only InternalManager:TickGlobal.
namespace Halvard.Core
{
	public static class RuntimeManager
	{
		public static void Initialize()
		{
			throw new InvalidOperationException("the probe core refuses to start");
		}

		public static Guid[] GetImplementedClasses(Guid interfaceId)
		{
			switch (interfaceId.ToByteArray()[0])
			{
				case 1:
					return null;
				case 2:
					throw new NotSupportedException("no classes today");
				default:
					return new[] { IdStartingWith(7), IdStartingWith(8) };
			}
		}

		public static IntPtr CreateObjectInstance(Guid classId, Guid interfaceId)
		{
			switch (classId.ToByteArray()[0])
			{
				case 1:
					return IntPtr.Zero;
				case 2:
					throw new NotSupportedException("no objects today");
				default:
					return new IntPtr(0x5eed);
			}
		}

		static Guid IdStartingWith(byte first)
		{
			var bytes = new byte[16];
			bytes[0] = first;
			bytes[15] = 0xee;
			return new Guid(bytes);
		}
	}

#if !WITHOUT_TICK
	public static class InternalManager
	{
		// Registered by the test: records the domain the tick runs in.
		[MethodImpl(MethodImplOptions.InternalCall)]
		static extern void RecordTick();

		public static void TickGlobal()
		{
			RecordTick();
		}
	}
#endif
}

namespace System.Diagnostics
{
	public static class EnhancedStackTrace
	{
		public static object GetMethodDisplayString(System.Reflection.MethodBase method)
		{
			return method.Name;
		}
	}
}

namespace Halvard.Tests
{
	public class UnprintableException : Exception
	{
		public UnprintableException() : base("message of an unprintable exception")
		{
		}

		public override string ToString()
		{
			throw new InvalidOperationException("no string form");
		}
	}

	public static class Exceptions
	{
		public static Exception Plain()
		{
			return Caught(() => { throw new InvalidOperationException("plain failure"); });
		}

		public static Exception Unprintable()
		{
			return Caught(() => { throw new UnprintableException(); });
		}

		static Exception Caught(Action action)
		{
			try
			{
				action();
			}
			catch (Exception error)
			{
				return error;
			}
			return null;
		}
	}

	public static class Domains
	{
		public static AppDomain Current()
		{
			return AppDomain.CurrentDomain;
		}

		// A domain that holds this assembly, so the probe's tick can run there.
		public static AppDomain CreateChild()
		{
			var setup = new AppDomainSetup();
			setup.ApplicationBase = Path.GetDirectoryName(typeof(Domains).Assembly.Location);
			AppDomain child = AppDomain.CreateDomain("probe child", null, setup);
			child.Load(typeof(Domains).Assembly.GetName());
			return child;
		}
	}
}

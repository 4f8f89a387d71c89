using System;
using System.Runtime.InteropServices;

namespace Halvard.Core
{
	// The native call forms of the script interfaces' operations: the first
	// argument is always the interface pointer.
	[UnmanagedFunctionPointer(CallingConvention.Cdecl)]
	delegate int QueryInterfaceFn(IntPtr self, IntPtr iid, IntPtr outObject);
	[UnmanagedFunctionPointer(CallingConvention.Cdecl)]
	delegate uint RefCountFn(IntPtr self);
	[UnmanagedFunctionPointer(CallingConvention.Cdecl)]
	delegate int ResultFn(IntPtr self);
	[UnmanagedFunctionPointer(CallingConvention.Cdecl)]
	delegate int PointerResultFn(IntPtr self, IntPtr argument);
	[UnmanagedFunctionPointer(CallingConvention.Cdecl)]
	delegate IntPtr GetPointerFn(IntPtr self);
	[UnmanagedFunctionPointer(CallingConvention.Cdecl)]
	delegate void SetPointerFn(IntPtr self, IntPtr value);
	[UnmanagedFunctionPointer(CallingConvention.Cdecl)]
	delegate int HandlesFileFn(IntPtr self, IntPtr fileName, IntPtr metadata);
	[UnmanagedFunctionPointer(CallingConvention.Cdecl)]
	delegate int TriggerEventFn(IntPtr self, IntPtr eventName, IntPtr args, uint size, IntPtr sourceId);
	[UnmanagedFunctionPointer(CallingConvention.Cdecl)]
	delegate int CallRefFn(IntPtr self, int refIdx, IntPtr args, uint size, IntPtr retval);
	[UnmanagedFunctionPointer(CallingConvention.Cdecl)]
	delegate int DuplicateRefFn(IntPtr self, int refIdx, IntPtr newRefIdx);
	[UnmanagedFunctionPointer(CallingConvention.Cdecl)]
	delegate int RemoveRefFn(IntPtr self, int refIdx);
	[UnmanagedFunctionPointer(CallingConvention.Cdecl)]
	delegate int WalkStackFn(IntPtr self, IntPtr from, uint fromLength, IntPtr to, uint toLength, IntPtr visitor);

	// Calls into native objects: the host, streams, the runtime handler, the
	// stack visitor.
	[UnmanagedFunctionPointer(CallingConvention.Cdecl)]
	delegate int InvokeNativeFn(IntPtr self, IntPtr context);
	[UnmanagedFunctionPointer(CallingConvention.Cdecl)]
	delegate int OpenFileFn(IntPtr self, IntPtr fileName, IntPtr outStream);
	[UnmanagedFunctionPointer(CallingConvention.Cdecl)]
	delegate int CanonicalizeRefFn(IntPtr self, int refIdx, int instanceId, IntPtr outText);
	[UnmanagedFunctionPointer(CallingConvention.Cdecl)]
	delegate int SubmitBoundaryFn(IntPtr self, IntPtr data, int length);
	[UnmanagedFunctionPointer(CallingConvention.Cdecl)]
	delegate int GetTextFn(IntPtr self, IntPtr outText);
	[UnmanagedFunctionPointer(CallingConvention.Cdecl)]
	delegate int InvokeReferenceFn(IntPtr self, IntPtr refText, IntPtr args, uint size, IntPtr retval);
	[UnmanagedFunctionPointer(CallingConvention.Cdecl)]
	delegate int StreamReadFn(IntPtr self, IntPtr buffer, uint size, IntPtr bytesRead);
	[UnmanagedFunctionPointer(CallingConvention.Cdecl)]
	delegate int StreamLengthFn(IntPtr self, IntPtr length);
	[UnmanagedFunctionPointer(CallingConvention.Cdecl)]
	delegate int SubmitFrameFn(IntPtr self, IntPtr blob, uint size);
	[UnmanagedFunctionPointer(CallingConvention.Cdecl)]
	delegate uint NativeRefCountFn(IntPtr self);

	static class Results
	{
		public const int Ok = 0;
		public const int NoInterface = unchecked((int)0x80004002);
		public const int InvalidArgument = unchecked((int)0x80070057);
	}

	static class InterfaceIds
	{
		public static readonly Guid Base = new Guid("00000000-0000-0000-c000-000000000046");
		public static readonly Guid ScriptRuntime = new Guid("67b28af1-aaf9-4368-8296-f93afc7bde96");
		public static readonly Guid FileHandlingRuntime = new Guid("567634c6-3bdd-4d0e-af39-7472aed479b7");
		public static readonly Guid TickRuntime = new Guid("91b203c7-f95a-4902-b463-722d55098366");
		public static readonly Guid EventRuntime = new Guid("637140db-24e5-46bf-a8bd-08f2dbac519a");
		public static readonly Guid RefRuntime = new Guid("a2f1b24b-a29f-4121-8162-86901eca8097");
		public static readonly Guid MemInfoRuntime = new Guid("d98a35cf-d6ee-4b51-a1c3-99b70f4ec1e6");
		public static readonly Guid StackWalkingRuntime = new Guid("567d2fda-610c-4fa0-ae3e-4f700ae5ce56");
		public static readonly Guid HostWithResourceData = new Guid("9568df2d-27c8-4b9e-b29d-48272c317084");
		public static readonly Guid RuntimeHandler = new Guid("4720a986-eaa6-4ecc-a31f-2ce2bbf569f7");
		public static readonly Guid RuntimeHandlerClass = new Guid("c41e7194-7556-4c02-ba45-a9c84d18ad43");
	}

	// Reading a native object's table and calling its slots.
	static unsafe class NativeCalls
	{
		public static T Slot<T>(IntPtr self, int slot) where T : class
		{
			IntPtr table = *(IntPtr*)self;
			IntPtr function = ((IntPtr*)table)[slot];
			return (T)(object)Marshal.GetDelegateForFunctionPointer(function, typeof(T));
		}

		public static void Release(IntPtr self)
		{
			if (self != IntPtr.Zero)
			{
				Slot<NativeRefCountFn>(self, 2)(self);
			}
		}

		public static IntPtr QueryInterface(IntPtr self, Guid iid)
		{
			IntPtr found = IntPtr.Zero;
			int result = Slot<QueryInterfaceFn>(self, 0)(self, (IntPtr)(&iid), (IntPtr)(&found));
			return result < 0 ? IntPtr.Zero : found;
		}

		[DllImport("__Internal")]
		static extern int CoreKyCreateObjectInstance(ref Guid classId, ref Guid interfaceId, out IntPtr outObject);

		public static IntPtr CreateObject(Guid classId, Guid interfaceId)
		{
			IntPtr created;
			return CoreKyCreateObjectInstance(ref classId, ref interfaceId, out created) < 0 ? IntPtr.Zero : created;
		}

		// Zero-terminated UTF-8 in native memory, freed with FreeText.
		public static IntPtr Utf8(string text)
		{
			int length;
			return Utf8(text, out length);
		}

		// The block and the count of its bytes before the final zero.
		public static IntPtr Utf8(string text, out int length)
		{
			byte[] bytes = System.Text.Encoding.UTF8.GetBytes(text ?? "");
			IntPtr block = Marshal.AllocHGlobal(bytes.Length + 1);
			Marshal.Copy(bytes, 0, block, bytes.Length);
			((byte*)block)[bytes.Length] = 0;
			length = bytes.Length;
			return block;
		}

		public static void FreeText(IntPtr block)
		{
			Marshal.FreeHGlobal(block);
		}

		public static string FromUtf8(IntPtr text)
		{
			if (text == IntPtr.Zero)
			{
				return null;
			}
			int length = 0;
			while (((byte*)text)[length] != 0)
			{
				++length;
			}
			return FromUtf8(text, length);
		}

		public static string FromUtf8(IntPtr bytes, int length)
		{
			if (length == 0)
			{
				return "";
			}
			return System.Text.Encoding.UTF8.GetString((byte*)bytes, length);
		}

		public static byte[] Copy(IntPtr bytes, uint length)
		{
			byte[] copy = new byte[length];
			if (length > 0)
			{
				Marshal.Copy(bytes, copy, 0, (int)length);
			}
			return copy;
		}
	}
}

using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace Halvard.Core
{
	public unsafe partial class ScriptDomain
	{
		// The host's native call context: 32 slots, the argument and result
		// counts, the native's hash.
		const int SlotCount = 32;
		const int ArgumentCountOffset = SlotCount * 8;
		const int ResultCountOffset = ArgumentCountOffset + 4;
		const int IdentifierOffset = ResultCountOffset + 4;
		const int ContextSize = IdentifierOffset + 8;
		const uint BinaryTextMarker = 0xFEED1212;

		// The record of what each slot holds (ArgumentKinds.h): one kind byte
		// per slot, then the lengths of texts, 8 bytes per slot.
		const int RecordLengthsOffset = SlotCount;
		const int RecordSize = RecordLengthsOffset + SlotCount * 8;
		const byte KindNil = 0, KindBoolean = 1, KindInteger = 2, KindFloat = 3, KindText = 4, KindPointer = 5;

		public object InvokeNative(ulong hash, Type resultType, object[] args)
		{
			RequireScriptThread();
			hash = HashFromScript(hash);
			args = args ?? new object[0];
			if (args.Length > SlotCount)
			{
				throw new ArgumentException("a native takes at most " + SlotCount + " arguments");
			}
			byte* context = stackalloc byte[ContextSize];
			ulong* slots = (ulong*)context;
			for (int i = 0; i < SlotCount; ++i)
			{
				slots[i] = 0;
			}
			// Every slot is zeroed, so those after the arguments hold nil.
			byte* record = stackalloc byte[RecordSize];
			for (int i = 0; i < RecordSize; ++i)
			{
				record[i] = KindNil;
			}
			var texts = new List<IntPtr>();
			try
			{
				for (int i = 0; i < args.Length; ++i)
				{
					slots[i] = ToSlot(args[i], texts, record, i);
				}
				*(int*)(context + ArgumentCountOffset) = args.Length;
				*(int*)(context + ResultCountOffset) = 0;
				*(ulong*)(context + IdentifierOffset) = hash;
				MarkCallOut();
				GameInterface.PublishArgumentRecord((IntPtr)slots, (IntPtr)record);
				if (m_invokeNative(m_host, (IntPtr)context) < 0)
				{
					throw new InvalidOperationException("native 0x" + hash.ToString("x16") + " failed: " + LastErrorText());
				}
				// A host that knows no native under the hash reports success and
				// runs nothing: the slots still hold the arguments, and the result
				// is its type's zero (null for text and objects) instead.
				if (*(int*)(context + ResultCountOffset) == 0)
				{
					for (int i = 0; i < 3; ++i)
					{
						slots[i] = 0;
					}
				}
				return FromSlots(slots, resultType, hash);
			}
			finally
			{
				foreach (IntPtr text in texts)
				{
					NativeCalls.FreeText(text);
				}
			}
		}

		// A 32-bit hash written signed and widened with its sign (an int cast
		// to ulong) names the native registered under its low 32 bits.
		static ulong HashFromScript(ulong hash)
		{
			return (hash >> 31) == 0x1FFFFFFFFUL ? hash & 0xFFFFFFFFUL : hash;
		}

		// The slot of one argument; its kind (and a text's length) goes into
		// the call's record.
		ulong ToSlot(object value, List<IntPtr> texts, byte* record, int index)
		{
			if (value == null)
			{
				return 0;
			}
			if (value is Delegate)
			{
				value = PackReference((Delegate)value);
			}
			if (value is string || value is byte[])
			{
				IntPtr block;
				int length;
				if (value is string)
				{
					block = NativeCalls.Utf8((string)value, out length);
				}
				else
				{
					// A zero after the bytes, as after a text.
					var bytes = (byte[])value;
					length = bytes.Length;
					block = Marshal.AllocHGlobal(length + 1);
					Marshal.Copy(bytes, 0, block, length);
					((byte*)block)[length] = 0;
				}
				texts.Add(block);
				record[index] = KindText;
				*(ulong*)(record + RecordLengthsOffset + index * 8) = (ulong)length;
				return (ulong)block.ToInt64();
			}
			if (value is IntPtr)
			{
				// The script vouches for an address it made itself: the generated
				// API passes its own cells this way.
				record[index] = KindPointer;
				return (ulong)((IntPtr)value).ToInt64();
			}
			switch (Type.GetTypeCode(value.GetType()))
			{
				case TypeCode.Boolean:
					record[index] = KindBoolean;
					return (bool)value ? 1UL : 0UL;
				case TypeCode.Single:
				case TypeCode.Double:
					record[index] = KindFloat;
					float single = Convert.ToSingle(value);
					return *(uint*)&single;
				case TypeCode.UInt64:
					record[index] = KindInteger;
					return (ulong)value;
				case TypeCode.SByte:
				case TypeCode.Int16:
				case TypeCode.Int32:
				case TypeCode.Int64:
				case TypeCode.Byte:
				case TypeCode.UInt16:
				case TypeCode.UInt32:
				case TypeCode.Char:
					record[index] = KindInteger;
					return (ulong)Convert.ToInt64(value);
			}
			throw new ArgumentException("a native cannot take a " + value.GetType().Name);
		}

		// Text and objects are read only from natives that hand them out: read
		// as an address, any other result would let a script point the server
		// at memory of its choosing. Asked of another native, they are null.
		object FromSlots(ulong* slots, Type type, ulong hash)
		{
			ulong first = slots[0];
			if (type == typeof(void))
			{
				return null;
			}
			if (type == typeof(bool)) return (first & 0xff) != 0;
			if (type == typeof(int)) return (int)(uint)first;
			if (type == typeof(uint)) return (uint)first;
			if (type == typeof(long)) return (long)first;
			if (type == typeof(ulong)) return first;
			if (type == typeof(IntPtr)) return new IntPtr((long)first);
			if (type == typeof(float) || type == typeof(double))
			{
				uint bits = (uint)first;
				float value = *(float*)&bits;
				return type == typeof(float) ? (object)value : (double)value;
			}
			if (type == typeof(Vector3))
			{
				uint x = (uint)slots[0], y = (uint)slots[1], z = (uint)slots[2];
				return new Vector3(*(float*)&x, *(float*)&y, *(float*)&z);
			}
			if (type == typeof(string))
			{
				if (first == 0 || GameInterface.PointerResultOf(hash) != 1)
				{
					return null;
				}
				if ((uint)slots[2] == BinaryTextMarker)
				{
					return NativeCalls.FromUtf8(new IntPtr((long)first), (int)slots[1]);
				}
				return NativeCalls.FromUtf8(new IntPtr((long)first));
			}
			if (type == typeof(object))
			{
				if (first == 0 || GameInterface.PointerResultOf(hash) != 2)
				{
					return null;
				}
				byte[] packed = NativeCalls.Copy(new IntPtr((long)first), (uint)slots[1]);
				return new MsgPack.Reader(packed).Read();
			}
			throw new ArgumentException("a native cannot give a " + type.Name);
		}

		int WalkStack(IntPtr self, IntPtr from, uint fromLength, IntPtr to, uint toLength, IntPtr visitor)
		{
			IntPtr fromDepth = fromLength >= sizeof(IntPtr) ? *(IntPtr*)from : IntPtr.Zero;
			IntPtr toDepth = toLength >= sizeof(IntPtr) ? *(IntPtr*)to : IntPtr.Zero;
			byte[] frames;
			GameInterface.WalkStackBoundary(ResourceName, fromDepth, toDepth, out frames);
			var submit = NativeCalls.Slot<SubmitFrameFn>(visitor, 3);
			foreach (ArraySegment<byte> frame in MsgPack.SplitArray(frames))
			{
				fixed (byte* bytes = &frame.Array[frame.Offset])
				{
					submit(visitor, (IntPtr)bytes, (uint)frame.Count);
				}
			}
			return Results.Ok;
		}
	}
}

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
			var texts = new List<IntPtr>();
			bool marked = false, sent = false;
			try
			{
				for (int i = 0; i < args.Length; ++i)
				{
					slots[i] = ToSlot(args[i], texts);
					var text = args[i] as string;
					if (text != null && text.IndexOf('\0') >= 0)
					{
						GameInterface.MarkCutTextArgument((IntPtr)(&slots[i]));
						marked = true;
					}
				}
				*(int*)(context + ArgumentCountOffset) = args.Length;
				*(int*)(context + ResultCountOffset) = 0;
				*(ulong*)(context + IdentifierOffset) = hash;
				MarkCallOut();
				// The host forgets the call's marks once it has run it.
				sent = true;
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
				return FromSlots(slots, resultType);
			}
			finally
			{
				if (marked && !sent)
				{
					GameInterface.ForgetCutTextArguments((IntPtr)slots);
				}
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

		ulong ToSlot(object value, List<IntPtr> texts)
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
				if (value is string)
				{
					block = NativeCalls.Utf8((string)value);
				}
				else
				{
					var bytes = (byte[])value;
					block = Marshal.AllocHGlobal(Math.Max(1, bytes.Length));
					Marshal.Copy(bytes, 0, block, bytes.Length);
				}
				texts.Add(block);
				return (ulong)block.ToInt64();
			}
			if (value is IntPtr)
			{
				return (ulong)((IntPtr)value).ToInt64();
			}
			switch (Type.GetTypeCode(value.GetType()))
			{
				case TypeCode.Boolean: return (bool)value ? 1UL : 0UL;
				case TypeCode.Single:
				case TypeCode.Double:
					float single = Convert.ToSingle(value);
					return *(uint*)&single;
				case TypeCode.UInt64: return (ulong)value;
				case TypeCode.SByte:
				case TypeCode.Int16:
				case TypeCode.Int32:
				case TypeCode.Int64:
				case TypeCode.Byte:
				case TypeCode.UInt16:
				case TypeCode.UInt32:
				case TypeCode.Char:
					return (ulong)Convert.ToInt64(value);
			}
			throw new ArgumentException("a native cannot take a " + value.GetType().Name);
		}

		object FromSlots(ulong* slots, Type type)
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
				if (first == 0)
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
				if (first == 0)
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

using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace Halvard.Core
{
	// A script runtime as a native object of the host's object model: one
	// table pointer per interface, the reference count, then a handle to the
	// managed object. Each object has its own tables, so the operations that
	// run inside a resource's domain can point straight at that domain's
	// code while the object's life stays in the root domain.
	unsafe class RuntimeObject
	{
		public const int ScriptRuntime = 0;
		public const int FileHandling = 1;
		public const int Tick = 2;
		public const int Events = 3;
		public const int References = 4;
		public const int MemInfo = 5;
		public const int StackWalking = 6;

		static readonly Guid[] s_interfaces = {
			InterfaceIds.ScriptRuntime, InterfaceIds.FileHandlingRuntime, InterfaceIds.TickRuntime,
			InterfaceIds.EventRuntime, InterfaceIds.RefRuntime, InterfaceIds.MemInfoRuntime,
			InterfaceIds.StackWalkingRuntime,
		};

		// Slots per interface, the three base slots included; the first
		// table ends with the destructor slot.
		static readonly int[] s_slotCounts = { 9, 5, 4, 4, 6, 5, 4 };

		const int RefCountOffset = 7 * 8;
		const int HandleOffset = RefCountOffset + 8;
		const int ObjectSize = HandleOffset + 8;

		// The root domain's functions for every slot; the delegates live as
		// long as the process, as the tables that point at them may.
		static IntPtr[][] s_rootSlots;
		static readonly List<Delegate> s_keepAlive = new List<Delegate>();

		public static bool Implements(Guid interfaceId)
		{
			return Array.IndexOf(s_interfaces, interfaceId) >= 0;
		}

		static IntPtr Pointer(Delegate function)
		{
			s_keepAlive.Add(function);
			return Marshal.GetFunctionPointerForDelegate(function);
		}

		public static void BuildSharedThunks()
		{
			if (s_rootSlots != null)
			{
				return;
			}
			var slots = new IntPtr[s_interfaces.Length][];
			for (int i = 0; i < s_interfaces.Length; ++i)
			{
				int face = i;
				slots[i] = new IntPtr[s_slotCounts[i]];
				slots[i][0] = Pointer(new QueryInterfaceFn((self, iid, outObject) => From(self, face).QueryInterface(iid, outObject)));
				slots[i][1] = Pointer(new RefCountFn(self => From(self, face).AddRef()));
				slots[i][2] = Pointer(new RefCountFn(self => From(self, face).Release()));
			}
			var runtime = slots[ScriptRuntime];
			runtime[3] = Pointer(new PointerResultFn((self, host) => From(self, 0).Owner.CreateEnvironment(host)));
			runtime[4] = Pointer(new ResultFn(self => From(self, 0).Owner.Destroy()));
			runtime[5] = Pointer(new GetPointerFn(self => From(self, 0).Owner.Parent));
			runtime[6] = Pointer(new SetPointerFn((self, parent) => From(self, 0).Owner.Parent = parent));
			runtime[7] = Pointer(new ResultFn(self => From(self, 0).Owner.InstanceId));
			runtime[8] = Pointer(new ResultFn(self => Results.Ok));

			slots[FileHandling][3] = Pointer(new HandlesFileFn((self, file, metadata) => MonoScriptRuntime.HandlesFile(file)));
			slots[FileHandling][4] = Pointer(new PointerResultFn((self, file) => Results.InvalidArgument));
			slots[Tick][3] = Pointer(new ResultFn(self => From(self, Tick).Owner.TickDomain()));
			// The rest run in the resource's domain; before it exists and after
			// it is gone they refuse.
			slots[Events][3] = Pointer(new TriggerEventFn((self, name, args, size, source) => Results.InvalidArgument));
			slots[References][3] = Pointer(new CallRefFn((self, index, args, size, retval) => Results.InvalidArgument));
			slots[References][4] = Pointer(new DuplicateRefFn((self, index, newIndex) => {
				*(int*)newIndex = -1;
				return Results.InvalidArgument;
			}));
			slots[References][5] = Pointer(new RemoveRefFn((self, index) => Results.InvalidArgument));
			slots[MemInfo][3] = Pointer(new ResultFn(self => Results.Ok));
			slots[MemInfo][4] = Pointer(new PointerResultFn((self, bytes) => {
				*(long*)bytes = 0;
				return Results.Ok;
			}));
			slots[StackWalking][3] = Pointer(new WalkStackFn((self, from, fromLength, to, toLength, visitor) => Results.Ok));
			s_rootSlots = slots;
		}

		static RuntimeObject From(IntPtr face, int index)
		{
			IntPtr start = face - index * 8;
			IntPtr handle = *(IntPtr*)(start + HandleOffset);
			return (RuntimeObject)GCHandle.FromIntPtr(handle).Target;
		}

		public readonly MonoScriptRuntime Owner;
		public readonly IntPtr Address;
		readonly IntPtr m_tables;
		GCHandle m_self;

		public RuntimeObject(MonoScriptRuntime owner)
		{
			Owner = owner;
			int tableSlots = 0;
			foreach (int count in s_slotCounts)
			{
				tableSlots += count;
			}
			m_tables = Marshal.AllocHGlobal(tableSlots * 8);
			Address = Marshal.AllocHGlobal(ObjectSize);
			IntPtr table = m_tables;
			for (int i = 0; i < s_interfaces.Length; ++i)
			{
				Marshal.Copy(s_rootSlots[i], 0, table, s_slotCounts[i]);
				((IntPtr*)Address)[i] = table;
				table += s_slotCounts[i] * 8;
			}
			*(int*)(Address + RefCountOffset) = 0;
			m_self = GCHandle.Alloc(this);
			*(IntPtr*)(Address + HandleOffset) = GCHandle.ToIntPtr(m_self);
		}

		public IntPtr Face(int index)
		{
			return Address + index * 8;
		}

		// Points one slot of one interface at another function.
		public void SetSlot(int face, int slot, IntPtr function)
		{
			IntPtr table = ((IntPtr*)Address)[face];
			((IntPtr*)table)[slot] = function;
		}

		// Gives every slot back to the root domain's functions.
		public void RestoreRootSlots()
		{
			for (int i = 0; i < s_interfaces.Length; ++i)
			{
				Marshal.Copy(s_rootSlots[i], 0, ((IntPtr*)Address)[i], s_slotCounts[i]);
			}
		}

		public IntPtr QueryInterfaceFor(Guid iid)
		{
			int index = Array.IndexOf(s_interfaces, iid);
			if (index < 0 && iid == InterfaceIds.Base)
			{
				index = 0;
			}
			if (index < 0)
			{
				return IntPtr.Zero;
			}
			AddRef();
			return Face(index);
		}

		int QueryInterface(IntPtr iid, IntPtr outObject)
		{
			IntPtr found = QueryInterfaceFor(*(Guid*)iid);
			if (found == IntPtr.Zero)
			{
				return Results.NoInterface;
			}
			*(IntPtr*)outObject = found;
			return Results.Ok;
		}

		uint AddRef()
		{
			return (uint)System.Threading.Interlocked.Increment(ref *(int*)(Address + RefCountOffset));
		}

		uint Release()
		{
			if (System.Threading.Interlocked.Decrement(ref *(int*)(Address + RefCountOffset)) > 0)
			{
				return 0;
			}
			Owner.Destroy();
			m_self.Free();
			Marshal.FreeHGlobal(Address);
			Marshal.FreeHGlobal(m_tables);
			return 1;
		}
	}
}

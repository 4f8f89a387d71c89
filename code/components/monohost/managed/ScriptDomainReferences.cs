using System;
using System.Collections.Concurrent;
using System.Collections.Generic;
using System.Text;

namespace Halvard.Core
{
	// Function references both ways. This runtime's delegates get indices
	// here; a packed delegate holds one count until the next tick, by when a
	// receiver holds its own. Another runtime's reference arrives as a
	// Callback that holds its own duplicate until it is collected.
	public unsafe partial class ScriptDomain
	{
		static readonly ulong DuplicateReferenceNative = Natives.Hash("DUPLICATE_FUNCTION_REFERENCE");
		static readonly ulong DeleteReferenceNative = Natives.Hash("DELETE_FUNCTION_REFERENCE");

		class LocalReference
		{
			public Delegate Function;
			public int Count;
		}

		readonly Dictionary<int, LocalReference> m_references = new Dictionary<int, LocalReference>();
		readonly Dictionary<Delegate, int> m_indexOf = new Dictionary<Delegate, int>();
		readonly List<int> m_packedCounts = new List<int>();
		int m_nextReference = 1;

		// Filled by finalizers on the collector's thread, emptied at ticks.
		readonly ConcurrentQueue<string> m_droppedReferences = new ConcurrentQueue<string>();

		class RemoteFunction
		{
			public string Reference;
			public ScriptDomain Owner;

			public object Invoke(params object[] args)
			{
				return Owner.InvokeReference(Reference, args);
			}

			~RemoteFunction()
			{
				Owner.m_droppedReferences.Enqueue(Reference);
			}
		}

		readonly System.Runtime.CompilerServices.ConditionalWeakTable<Delegate, RemoteFunction> m_remote =
			new System.Runtime.CompilerServices.ConditionalWeakTable<Delegate, RemoteFunction>();

		string PackReference(Delegate function)
		{
			RemoteFunction remote;
			if (m_remote.TryGetValue(function, out remote))
			{
				return remote.Reference;
			}
			int index;
			if (!m_indexOf.TryGetValue(function, out index))
			{
				index = m_nextReference++;
				m_references[index] = new LocalReference { Function = function };
				m_indexOf[function] = index;
			}
			m_references[index].Count++;
			m_packedCounts.Add(index);

			IntPtr text = IntPtr.Zero;
			m_canonicalizeRef(m_host, index, InstanceId, (IntPtr)(&text));
			string reference = NativeCalls.FromUtf8(text) ?? "";
			GameInterface.fwFree(text);
			return reference;
		}

		// A reference that holds the delegate for as long as the resource runs
		// (a console command's handler), beside the packing's own count.
		public string HoldReference(Delegate function)
		{
			string reference = PackReference(function);
			int index;
			if (m_indexOf.TryGetValue(function, out index))
			{
				m_references[index].Count++;
			}
			return reference;
		}

		object UnpackReference(string reference)
		{
			string owned = InvokeNative(DuplicateReferenceNative, typeof(string), new object[] { reference }) as string;
			var remote = new RemoteFunction { Reference = owned ?? reference, Owner = this };
			Callback callback = remote.Invoke;
			if (owned != null)
			{
				m_remote.Add(callback, remote);
			}
			else
			{
				// Without a count of its own it still names the function; it is
				// not deleted when it goes.
				GC.SuppressFinalize(remote);
			}
			return callback;
		}

		object InvokeReference(string reference, object[] args)
		{
			RequireScriptThread();
			byte[] payload = MsgPack.PackArguments(args);
			IntPtr cell = GameInterface.MakeScriptBuffer();
			IntPtr text = NativeCalls.Utf8(reference);
			int result;
			try
			{
				MarkCallOut();
				fixed (byte* bytes = payload)
				{
					result = m_invokeFunctionReference(m_host, text, (IntPtr)bytes, (uint)payload.Length,
						GameInterface.GetScriptBufferAddress(cell));
				}
			}
			finally
			{
				NativeCalls.FreeText(text);
			}
			byte[] packed = GameInterface.ReadScriptBuffer(cell);
			if (result < 0)
			{
				throw new InvalidOperationException("calling function reference " + reference + " failed: " + LastErrorText());
			}
			object[] results = MsgPack.UnpackArguments(packed);
			return results.Length > 0 ? results[0] : null;
		}

		void ReleasePackedReferences()
		{
			if (m_packedCounts.Count == 0)
			{
				return;
			}
			int[] counts = m_packedCounts.ToArray();
			m_packedCounts.Clear();
			foreach (int index in counts)
			{
				RemoveRef(IntPtr.Zero, index);
			}
		}

		void DeleteDroppedReferences()
		{
			string reference;
			while (m_droppedReferences.TryDequeue(out reference))
			{
				InvokeNative(DeleteReferenceNative, typeof(void), new object[] { reference });
			}
		}

		int CallRef(IntPtr self, int index, IntPtr args, uint size, IntPtr retval)
		{
			*(IntPtr*)retval = IntPtr.Zero;
			LocalReference reference;
			if (!m_references.TryGetValue(index, out reference))
			{
				return Results.InvalidArgument;
			}
			byte[] payload = NativeCalls.Copy(args, size);
			Enter();
			try
			{
				object result = InvokeWith(reference.Function, MsgPack.UnpackArguments(payload));
				bool returnsValue = reference.Function.Method.ReturnType != typeof(void);
				byte[] packed = MsgPack.PackArguments(returnsValue ? new[] { result } : new object[0]);
				*(IntPtr*)retval = GameInterface.MakeMemoryBuffer(packed);
				return Results.Ok;
			}
			catch (Exception error)
			{
				PrintError("Error in function reference " + index + " of " + ResourceName, error);
				return Results.InvalidArgument;
			}
			finally
			{
				Leave();
			}
		}

		int DuplicateRef(IntPtr self, int index, IntPtr newIndex)
		{
			LocalReference reference;
			if (!m_references.TryGetValue(index, out reference))
			{
				*(int*)newIndex = -1;
				return Results.InvalidArgument;
			}
			reference.Count++;
			*(int*)newIndex = index;
			return Results.Ok;
		}

		int RemoveRef(IntPtr self, int index)
		{
			LocalReference reference;
			if (!m_references.TryGetValue(index, out reference))
			{
				return Results.InvalidArgument;
			}
			if (--reference.Count <= 0)
			{
				m_references.Remove(index);
				m_indexOf.Remove(reference.Function);
			}
			return Results.Ok;
		}

		string LastErrorText()
		{
			IntPtr text = IntPtr.Zero;
			m_getLastErrorText(m_host, (IntPtr)(&text));
			return NativeCalls.FromUtf8(text) ?? "unknown error";
		}
	}
}

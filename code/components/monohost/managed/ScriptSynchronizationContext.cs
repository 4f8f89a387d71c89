using System;
using System.Collections.Concurrent;
using System.Collections.Generic;
using System.Reflection;
using System.Threading;

namespace Halvard.Core
{
	// The synchronisation context of one resource's script thread. It is
	// current while the resource's code runs there (ScriptDomain.Enter to
	// Leave), so `await` captures it, and what is posted to it from any
	// thread (an await's continuation above all) runs at the resource's next
	// tick, on the script thread: after an await a script goes on where it
	// may call natives, trigger events and touch its own state.
	//
	// Threads: Post and Send from any thread; RunPosted, MakeCurrent and
	// RestoreOuter on the script thread only.
	sealed class ScriptSynchronizationContext : SynchronizationContext
	{
		readonly ConcurrentQueue<KeyValuePair<SendOrPostCallback, object>> m_posted =
			new ConcurrentQueue<KeyValuePair<SendOrPostCallback, object>>();

		// The contexts the activations of this thread replaced, innermost last.
		[ThreadStatic]
		static List<SynchronizationContext> t_outer;

		public override void Post(SendOrPostCallback work, object state)
		{
			m_posted.Enqueue(new KeyValuePair<SendOrPostCallback, object>(work, state));
		}

		// On the script thread the work runs at once; another thread waits for
		// the next tick to run it.
		public override void Send(SendOrPostCallback work, object state)
		{
			if (Current == this)
			{
				work(state);
				return;
			}
			Exception failure = null;
			using (var done = new ManualResetEventSlim())
			{
				Post(_ => {
					try
					{
						work(state);
					}
					catch (Exception error)
					{
						failure = error;
					}
					finally
					{
						done.Set();
					}
				}, null);
				done.Wait();
			}
			if (failure != null)
			{
				throw new TargetInvocationException(failure);
			}
		}

		// Continuations stay with the resource they came from.
		public override SynchronizationContext CreateCopy()
		{
			return this;
		}

		// Runs what was posted before the call, in order; what that work posts
		// in turn waits for the next tick, so a loop of awaits cannot hold up
		// the server's tick. An exception (an async void method's among them)
		// goes to the report, and the rest still runs.
		public void RunPosted(Action<Exception> report)
		{
			int count = m_posted.Count;
			KeyValuePair<SendOrPostCallback, object> posted;
			for (int i = 0; i < count && m_posted.TryDequeue(out posted); ++i)
			{
				try
				{
					posted.Key(posted.Value);
				}
				catch (Exception error)
				{
					report(error);
				}
			}
		}

		public void MakeCurrent()
		{
			(t_outer ?? (t_outer = new List<SynchronizationContext>())).Add(Current);
			SetSynchronizationContext(this);
		}

		public static void RestoreOuter()
		{
			SynchronizationContext outer = t_outer[t_outer.Count - 1];
			t_outer.RemoveAt(t_outer.Count - 1);
			SetSynchronizationContext(outer);
		}
	}
}

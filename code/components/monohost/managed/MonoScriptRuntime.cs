using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.InteropServices;

namespace Halvard.Core
{
	// The root domain's half of one resource's .NET runtime: its life, its
	// parent resource and its application domain. Everything the resource's
	// code does runs in that domain (ScriptDomain).
	class MonoScriptRuntime
	{
		static int s_nextInstanceId = 0x4E455400;

		RuntimeObject m_object;
		AppDomain m_domain;

		// How many calls into the domain are under way, counted by the domain
		// itself (ScriptDomain.Enter/Leave); native memory, so both domains
		// read the same count. Freed once the domain is gone.
		IntPtr m_activeCalls = IntPtr.Zero;

		// Domains whose resource was stopped from inside their own code: they
		// still run below that call, so they go at the next entry into the
		// root domain that finds no call of theirs under way. Root domain only.
		static readonly List<MonoScriptRuntime> s_pendingUnloads = new List<MonoScriptRuntime>();
		AppDomain m_unloading;

		public IntPtr Parent;
		public readonly int InstanceId = System.Threading.Interlocked.Increment(ref s_nextInstanceId);

		public IntPtr Create(Guid interfaceId)
		{
			m_object = new RuntimeObject(this);
			return m_object.QueryInterfaceFor(interfaceId);
		}

		public static int HandlesFile(IntPtr fileName)
		{
			string name = NativeCalls.FromUtf8(fileName);
			return name != null && name.EndsWith(".net.dll", StringComparison.OrdinalIgnoreCase) ? 1 : 0;
		}

		public int CreateEnvironment(IntPtr host)
		{
			try
			{
				var setup = new AppDomainSetup();
				setup.ApplicationBase = Path.GetDirectoryName(typeof(MonoScriptRuntime).Assembly.Location);
				m_activeCalls = Marshal.AllocHGlobal(sizeof(int));
				Marshal.WriteInt32(m_activeCalls, 0);
				m_domain = AppDomain.CreateDomain("resource " + InstanceId, null, setup);
				var entry = (DomainEntry)m_domain.CreateInstanceAndUnwrap(typeof(DomainEntry).Assembly.FullName,
					typeof(DomainEntry).FullName);
				entry.Start(m_object.Address.ToInt64(), host.ToInt64(), InstanceId, m_activeCalls.ToInt64());
				return Results.Ok;
			}
			catch (Exception error)
			{
				GameInterface.PrintLog("monohost", "Could not create the .NET environment: " + error + "\n");
				UnloadDomain();
				return Results.InvalidArgument;
			}
		}

		public int Destroy()
		{
			UnloadDomain();
			UnloadPendingDomains();
			return Results.Ok;
		}

		void UnloadDomain()
		{
			if (m_domain == null)
			{
				// A domain waiting to go still counts its calls here.
				if (m_unloading == null)
				{
					FreeActiveCalls();
				}
				return;
			}
			// Nothing may call into the domain once it starts to go.
			m_object.RestoreRootSlots();
			m_unloading = m_domain;
			m_domain = null;
			if (Marshal.ReadInt32(m_activeCalls) > 0)
			{
				s_pendingUnloads.Add(this);
				return;
			}
			FinishUnload();
		}

		void FinishUnload()
		{
			AppDomain domain = m_unloading;
			m_unloading = null;
			try
			{
				AppDomain.Unload(domain);
			}
			catch (Exception error)
			{
				GameInterface.PrintLog("monohost", "Could not unload a resource's .NET domain: " + error + "\n");
			}
			FreeActiveCalls();
		}

		void FreeActiveCalls()
		{
			if (m_activeCalls != IntPtr.Zero)
			{
				Marshal.FreeHGlobal(m_activeCalls);
				m_activeCalls = IntPtr.Zero;
			}
		}

		// Called at the root domain's entries: the factory's questions, ticks
		// and destructions.
		public static void UnloadPendingDomains()
		{
			if (s_pendingUnloads.Count == 0)
			{
				return;
			}
			foreach (MonoScriptRuntime runtime in s_pendingUnloads.ToArray())
			{
				if (Marshal.ReadInt32(runtime.m_activeCalls) == 0)
				{
					s_pendingUnloads.Remove(runtime);
					runtime.FinishUnload();
				}
			}
		}

		public int TickDomain()
		{
			UnloadPendingDomains();
			if (m_domain != null)
			{
				GameInterface.TickInDomain(m_domain);
			}
			return Results.Ok;
		}
	}

	// Made inside a resource's new domain; starts the domain's runtime there.
	public class DomainEntry : MarshalByRefObject
	{
		public void Start(long runtimeObject, long host, int instanceId, long activeCalls)
		{
			ScriptDomain.Current = new ScriptDomain(new IntPtr(runtimeObject), new IntPtr(host), instanceId,
				new IntPtr(activeCalls));
		}
	}
}

using System;
using System.IO;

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
				m_domain = AppDomain.CreateDomain("resource " + InstanceId, null, setup);
				var entry = (DomainEntry)m_domain.CreateInstanceAndUnwrap(typeof(DomainEntry).Assembly.FullName,
					typeof(DomainEntry).FullName);
				entry.Start(m_object.Address.ToInt64(), host.ToInt64(), InstanceId);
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
			return Results.Ok;
		}

		void UnloadDomain()
		{
			if (m_domain == null)
			{
				return;
			}
			// Nothing may call into the domain once it starts to go.
			m_object.RestoreRootSlots();
			AppDomain domain = m_domain;
			m_domain = null;
			try
			{
				AppDomain.Unload(domain);
			}
			catch (Exception error)
			{
				GameInterface.PrintLog("monohost", "Could not unload a resource's .NET domain: " + error + "\n");
			}
		}

		public int TickDomain()
		{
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
		public void Start(long runtimeObject, long host, int instanceId)
		{
			ScriptDomain.Current = new ScriptDomain(new IntPtr(runtimeObject), new IntPtr(host), instanceId);
		}
	}
}

using System;
using System.Collections.Generic;

namespace Halvard.Core
{
	// Exports between resources: Exports.Add("name", fn) offers fn to other
	// resources, Exports["resource"]["name"](args) calls the export of
	// another. The two sides meet through the event "__kez_export:<exporter>"
	// with the export's name and a function the exporter calls back with the
	// export, so an export crosses to any runtime as the function reference
	// it is. What a caller found is kept until the exporter stops.
	public sealed class ExportDictionary
	{
		internal const string EventPrefix = "__kez_export:";

		readonly ScriptDomain m_domain;
		readonly Dictionary<string, Delegate> m_own = new Dictionary<string, Delegate>();
		readonly Dictionary<string, Dictionary<string, Callback>> m_found =
			new Dictionary<string, Dictionary<string, Callback>>();
		bool m_answering;
		bool m_forgettingStopped;

		internal ExportDictionary(ScriptDomain domain)
		{
			m_domain = domain;
		}

		// Offers the function to other resources under the name.
		public void Add(string name, Delegate function)
		{
			if (name == null || function == null)
			{
				throw new ArgumentNullException(name == null ? "name" : "function");
			}
			m_own[name] = function;
			if (!m_answering)
			{
				m_answering = true;
				m_domain.AddEventHandler(EventPrefix + m_domain.ResourceName, new Action<string, Callback>(Answer));
			}
		}

		// The exports of a resource; each is found when it is first called.
		public ResourceExports this[string resource]
		{
			get { return new ResourceExports(this, resource); }
		}

		void Answer(string name, Callback reply)
		{
			Delegate function;
			if (name != null && reply != null && m_own.TryGetValue(name, out function))
			{
				reply(function);
			}
		}

		internal Callback Find(string resource, string name)
		{
			Dictionary<string, Callback> known;
			Callback found = null;
			if (m_found.TryGetValue(resource, out known) && known.TryGetValue(name, out found))
			{
				return found;
			}
			m_domain.TriggerEvent(EventPrefix + resource, new object[] { name, new Action<Callback>(export => found = export) });
			if (found == null)
			{
				string state = API.GetResourceState(resource);
				throw new InvalidOperationException(state != "started" && state != "starting"
					? "Cannot call export " + name + ": resource " + resource + " is not started"
					: "No such export " + name + " in resource " + resource);
			}
			if (!m_forgettingStopped)
			{
				m_forgettingStopped = true;
				m_domain.AddEventHandler("onResourceStop", new Action<string>(stopped => m_found.Remove(stopped ?? "")));
			}
			if (known == null)
			{
				known = new Dictionary<string, Callback>();
				m_found[resource] = known;
			}
			known[name] = found;
			return found;
		}
	}

	public partial class ScriptDomain
	{
		ExportDictionary m_exports;

		public ExportDictionary Exports
		{
			get { return m_exports ?? (m_exports = new ExportDictionary(this)); }
		}
	}

	public sealed class ResourceExports
	{
		readonly ExportDictionary m_exports;
		readonly string m_resource;

		internal ResourceExports(ExportDictionary exports, string resource)
		{
			m_exports = exports;
			m_resource = resource ?? "";
		}

		// Calls the export with the arguments and gives its first result.
		public Callback this[string name]
		{
			get
			{
				string exportName = name ?? "";
				return args => m_exports.Find(m_resource, exportName)(args);
			}
		}
	}
}

using System;
using System.Collections.Generic;
using System.Globalization;
using System.Text;

namespace Halvard.Core
{
	// What an HTTP request's callback gets: the status (0 when no response
	// came), the body and, when asked for, the headers of the response, and
	// the error text of a failure or of a status of 400 and above.
	public delegate void HttpResponseCallback(int status, string body, IDictionary<string, string> headers, string error);

	// The same, as the result of BaseScript.PerformHttpRequestAsync.
	public class HttpResponse
	{
		public int Status { get; internal set; }
		public string Body { get; internal set; }
		public IDictionary<string, string> Headers { get; internal set; }
		public string Error { get; internal set; }
	}

	public partial class ScriptDomain
	{
		static readonly ulong PerformHttpRequestNative = Natives.Hash("PERFORM_HTTP_REQUEST_INTERNAL");

		readonly Dictionary<int, HttpResponseCallback> m_httpCallbacks = new Dictionary<int, HttpResponseCallback>();
		bool m_httpListening;

		public int PerformHttpRequest(string url, HttpResponseCallback callback, string method, string data,
			IDictionary<string, string> headers, IDictionary<string, object> options)
		{
			var json = new StringBuilder("{");
			AppendMember(json, "url", url ?? "");
			AppendMember(json, "method", string.IsNullOrEmpty(method) ? "GET" : method);
			AppendMember(json, "data", data ?? "");
			json.Append(",\"headers\":{");
			bool first = true;
			if (headers != null)
			{
				foreach (KeyValuePair<string, string> header in headers)
				{
					if (!first)
					{
						json.Append(',');
					}
					first = false;
					AppendString(json, header.Key);
					json.Append(':');
					AppendString(json, header.Value ?? "");
				}
			}
			json.Append('}');
			object value;
			bool follow = options == null || !options.TryGetValue("followLocation", out value) || !(value is bool) || (bool)value;
			bool responseHeaders = options != null && options.TryGetValue("responseHeaders", out value) && value is bool && (bool)value;
			json.Append(",\"followLocation\":").Append(follow ? "true" : "false");
			json.Append(",\"responseHeaders\":").Append(responseHeaders ? "true" : "false");
			if (options != null && options.TryGetValue("timeout", out value) && value is IConvertible)
			{
				json.Append(",\"timeout\":").Append(Convert.ToDouble(value, CultureInfo.InvariantCulture).ToString(CultureInfo.InvariantCulture));
			}
			json.Append('}');

			if (!m_httpListening)
			{
				m_httpListening = true;
				AddEventHandler("__kez_internal:httpResponse", new Action<object, object, object, object, object>(DeliverHttpResponse));
			}
			string text = json.ToString();
			int id = (int)InvokeNative(PerformHttpRequestNative, typeof(int), new object[] { text, Encoding.UTF8.GetByteCount(text) });
			if (id != -1 && callback != null)
			{
				m_httpCallbacks[id] = callback;
			}
			return id;
		}

		void DeliverHttpResponse(object id, object status, object body, object headers, object error)
		{
			HttpResponseCallback callback;
			int key = Convert.ToInt32(id, CultureInfo.InvariantCulture);
			if (!m_httpCallbacks.TryGetValue(key, out callback))
			{
				return;
			}
			m_httpCallbacks.Remove(key);
			Dictionary<string, string> named = null;
			var map = headers as IDictionary<object, object>;
			if (map != null)
			{
				named = new Dictionary<string, string>();
				foreach (KeyValuePair<object, object> header in map)
				{
					named[Text(header.Key)] = Text(header.Value);
				}
			}
			callback(Convert.ToInt32(status, CultureInfo.InvariantCulture), Text(body), named, Text(error));
		}

		// Text that is not UTF-8 arrives as bytes.
		static string Text(object value)
		{
			var bytes = value as byte[];
			return bytes != null ? Encoding.UTF8.GetString(bytes) : value as string;
		}

		static void AppendMember(StringBuilder json, string name, string value)
		{
			if (json.Length > 1)
			{
				json.Append(',');
			}
			AppendString(json, name);
			json.Append(':');
			AppendString(json, value);
		}

		static void AppendString(StringBuilder json, string value)
		{
			json.Append('"');
			foreach (char c in value)
			{
				if (c == '"' || c == '\\')
				{
					json.Append('\\').Append(c);
				}
				else if (c < 0x20)
				{
					json.Append("\\u").Append(((int)c).ToString("x4"));
				}
				else
				{
					json.Append(c);
				}
			}
			json.Append('"');
		}
	}
}

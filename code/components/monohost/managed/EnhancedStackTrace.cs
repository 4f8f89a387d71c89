using System.Reflection;
using System.Text;

namespace System.Diagnostics
{
	// Frame names for traces across runtimes: the declaring type, the method
	// and its parameter types, as "Game.OnAsk(string, Callback)".
	public static class EnhancedStackTrace
	{
		public static object GetMethodDisplayString(MethodBase method)
		{
			var text = new StringBuilder();
			if (method.DeclaringType != null)
			{
				text.Append(method.DeclaringType.FullName).Append('.');
			}
			text.Append(method.Name).Append('(');
			ParameterInfo[] parameters = method.GetParameters();
			for (int i = 0; i < parameters.Length; ++i)
			{
				if (i > 0)
				{
					text.Append(", ");
				}
				text.Append(parameters[i].ParameterType.Name);
			}
			return text.Append(')').ToString();
		}
	}
}

using System;
using System.Collections;
using System.Collections.Generic;
using System.IO;
using System.Text;

namespace Halvard.Core
{
	// msgpack as the other runtimes speak it: integers in their shortest
	// form, strings as str, and the extension types of function references
	// (10, and 11 for the server's own callbacks) and of vectors (20 to 23:
	// little-endian floats).
	public static class MsgPack
	{
		public const sbyte FunctionReferenceType = 10;
		public const sbyte ServerCallbackType = 11;

		// How function references are packed and unpacked; set by the runtime
		// of the domain.
		internal static Func<Delegate, string> PackReference;
		internal static Func<string, object> UnpackReference;

		public static byte[] PackArguments(object[] values)
		{
			var writer = new Writer();
			writer.WriteArrayHeader(values == null ? 0 : values.Length);
			if (values != null)
			{
				foreach (object value in values)
				{
					writer.Write(value);
				}
			}
			return writer.ToArray();
		}

		public static object[] UnpackArguments(byte[] bytes)
		{
			if (bytes == null || bytes.Length == 0)
			{
				return new object[0];
			}
			var reader = new Reader(bytes);
			object value = reader.Read();
			return value as object[] ?? new[] { value };
		}

		// The byte ranges of the elements of a packed array.
		public static List<ArraySegment<byte>> SplitArray(byte[] bytes)
		{
			var reader = new Reader(bytes);
			int count = reader.ReadArrayHeader();
			var parts = new List<ArraySegment<byte>>(count);
			for (int i = 0; i < count; ++i)
			{
				int start = reader.Position;
				reader.Read();
				parts.Add(new ArraySegment<byte>(bytes, start, reader.Position - start));
			}
			return parts;
		}

		public class Writer
		{
			readonly MemoryStream m_stream = new MemoryStream();

			public byte[] ToArray()
			{
				return m_stream.ToArray();
			}

			void Byte(int value)
			{
				m_stream.WriteByte((byte)value);
			}

			void BigEndian(ulong value, int bytes)
			{
				for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
				{
					Byte((int)(value >> shift));
				}
			}

			public void WriteArrayHeader(int count)
			{
				if (count < 16)
				{
					Byte(0x90 | count);
				}
				else if (count < 0x10000)
				{
					Byte(0xdc);
					BigEndian((ulong)count, 2);
				}
				else
				{
					Byte(0xdd);
					BigEndian((ulong)count, 4);
				}
			}

			void MapHeader(int count)
			{
				if (count < 16)
				{
					Byte(0x80 | count);
				}
				else if (count < 0x10000)
				{
					Byte(0xde);
					BigEndian((ulong)count, 2);
				}
				else
				{
					Byte(0xdf);
					BigEndian((ulong)count, 4);
				}
			}

			void Signed(long value)
			{
				if (value >= 0)
				{
					Unsigned((ulong)value);
				}
				else if (value >= -32)
				{
					Byte((int)value & 0xff);
				}
				else if (value >= sbyte.MinValue)
				{
					Byte(0xd0);
					BigEndian((ulong)value, 1);
				}
				else if (value >= short.MinValue)
				{
					Byte(0xd1);
					BigEndian((ulong)value, 2);
				}
				else if (value >= int.MinValue)
				{
					Byte(0xd2);
					BigEndian((ulong)value, 4);
				}
				else
				{
					Byte(0xd3);
					BigEndian((ulong)value, 8);
				}
			}

			void Unsigned(ulong value)
			{
				if (value < 128)
				{
					Byte((int)value);
				}
				else if (value <= byte.MaxValue)
				{
					Byte(0xcc);
					BigEndian(value, 1);
				}
				else if (value <= ushort.MaxValue)
				{
					Byte(0xcd);
					BigEndian(value, 2);
				}
				else if (value <= uint.MaxValue)
				{
					Byte(0xce);
					BigEndian(value, 4);
				}
				else
				{
					Byte(0xcf);
					BigEndian(value, 8);
				}
			}

			void Text(string value)
			{
				byte[] bytes = Encoding.UTF8.GetBytes(value);
				if (bytes.Length < 32)
				{
					Byte(0xa0 | bytes.Length);
				}
				else if (bytes.Length <= byte.MaxValue)
				{
					Byte(0xd9);
					BigEndian((ulong)bytes.Length, 1);
				}
				else if (bytes.Length <= ushort.MaxValue)
				{
					Byte(0xda);
					BigEndian((ulong)bytes.Length, 2);
				}
				else
				{
					Byte(0xdb);
					BigEndian((ulong)bytes.Length, 4);
				}
				m_stream.Write(bytes, 0, bytes.Length);
			}

			void Binary(byte[] bytes)
			{
				if (bytes.Length <= byte.MaxValue)
				{
					Byte(0xc4);
					BigEndian((ulong)bytes.Length, 1);
				}
				else if (bytes.Length <= ushort.MaxValue)
				{
					Byte(0xc5);
					BigEndian((ulong)bytes.Length, 2);
				}
				else
				{
					Byte(0xc6);
					BigEndian((ulong)bytes.Length, 4);
				}
				m_stream.Write(bytes, 0, bytes.Length);
			}

			void Extension(sbyte type, byte[] body)
			{
				switch (body.Length)
				{
					case 1: Byte(0xd4); break;
					case 2: Byte(0xd5); break;
					case 4: Byte(0xd6); break;
					case 8: Byte(0xd7); break;
					case 16: Byte(0xd8); break;
					default:
						if (body.Length <= byte.MaxValue)
						{
							Byte(0xc7);
							BigEndian((ulong)body.Length, 1);
						}
						else if (body.Length <= ushort.MaxValue)
						{
							Byte(0xc8);
							BigEndian((ulong)body.Length, 2);
						}
						else
						{
							Byte(0xc9);
							BigEndian((ulong)body.Length, 4);
						}
						break;
				}
				Byte(type);
				m_stream.Write(body, 0, body.Length);
			}

			void Floats(sbyte type, params float[] components)
			{
				var body = new byte[components.Length * 4];
				for (int i = 0; i < components.Length; ++i)
				{
					byte[] bytes = BitConverter.GetBytes(components[i]);
					if (!BitConverter.IsLittleEndian)
					{
						Array.Reverse(bytes);
					}
					Buffer.BlockCopy(bytes, 0, body, i * 4, 4);
				}
				Extension(type, body);
			}

			public void Write(object value)
			{
				if (value == null)
				{
					Byte(0xc0);
					return;
				}
				switch (Type.GetTypeCode(value.GetType()))
				{
					case TypeCode.Boolean: Byte((bool)value ? 0xc3 : 0xc2); return;
					case TypeCode.SByte:
					case TypeCode.Int16:
					case TypeCode.Int32:
					case TypeCode.Int64: Signed(Convert.ToInt64(value)); return;
					case TypeCode.Byte:
					case TypeCode.UInt16:
					case TypeCode.UInt32:
					case TypeCode.UInt64: Unsigned(Convert.ToUInt64(value)); return;
					case TypeCode.Single:
						Byte(0xca);
						BigEndian(BitConverter.ToUInt32(BitConverter.GetBytes((float)value), 0), 4);
						return;
					case TypeCode.Double:
						Byte(0xcb);
						BigEndian((ulong)BitConverter.DoubleToInt64Bits((double)value), 8);
						return;
					case TypeCode.String: Text((string)value); return;
					case TypeCode.Char: Text(value.ToString()); return;
				}
				if (value is byte[])
				{
					Binary((byte[])value);
				}
				else if (value is Vector2)
				{
					var v = (Vector2)value;
					Floats(20, v.X, v.Y);
				}
				else if (value is Vector3)
				{
					var v = (Vector3)value;
					Floats(21, v.X, v.Y, v.Z);
				}
				else if (value is Vector4)
				{
					var v = (Vector4)value;
					Floats(22, v.X, v.Y, v.Z, v.W);
				}
				else if (value is Quaternion)
				{
					var q = (Quaternion)value;
					Floats(23, q.X, q.Y, q.Z, q.W);
				}
				else if (value is Delegate)
				{
					if (PackReference == null)
					{
						throw new InvalidOperationException("function references need a running resource");
					}
					Extension(FunctionReferenceType, Encoding.UTF8.GetBytes(PackReference((Delegate)value)));
				}
				else if (value is IDictionary)
				{
					var map = (IDictionary)value;
					MapHeader(map.Count);
					foreach (DictionaryEntry entry in map)
					{
						Write(entry.Key);
						Write(entry.Value);
					}
				}
				else if (value is ICollection)
				{
					var list = (ICollection)value;
					WriteArrayHeader(list.Count);
					foreach (object item in list)
					{
						Write(item);
					}
				}
				else
				{
					Text(value.ToString());
				}
			}
		}

		public class Reader
		{
			readonly byte[] m_bytes;
			public int Position;

			public Reader(byte[] bytes)
			{
				m_bytes = bytes;
			}

			byte Next()
			{
				if (Position >= m_bytes.Length)
				{
					throw new FormatException("msgpack data ends early");
				}
				return m_bytes[Position++];
			}

			ulong BigEndian(int bytes)
			{
				ulong value = 0;
				for (int i = 0; i < bytes; ++i)
				{
					value = (value << 8) | Next();
				}
				return value;
			}

			byte[] Bytes(long length)
			{
				if (length < 0 || length > m_bytes.Length - Position)
				{
					throw new FormatException("msgpack data ends early");
				}
				var bytes = new byte[length];
				Buffer.BlockCopy(m_bytes, Position, bytes, 0, (int)length);
				Position += (int)length;
				return bytes;
			}

			public int ReadArrayHeader()
			{
				byte type = Next();
				if ((type & 0xf0) == 0x90)
				{
					return type & 0x0f;
				}
				if (type == 0xdc)
				{
					return (int)BigEndian(2);
				}
				if (type == 0xdd)
				{
					return (int)BigEndian(4);
				}
				throw new FormatException("msgpack: an array was expected");
			}

			static object Integer(long value)
			{
				if (value >= int.MinValue && value <= int.MaxValue)
				{
					return (int)value;
				}
				return value;
			}

			// Every element takes at least one byte, so a count beyond the data
			// left is malformed, not a reason to allocate.
			void CheckCount(long count)
			{
				if (count > m_bytes.Length - Position)
				{
					throw new FormatException("msgpack data ends early");
				}
			}

			object[] Array(long count)
			{
				CheckCount(count);
				var items = new object[count];
				for (long i = 0; i < count; ++i)
				{
					items[i] = Read();
				}
				return items;
			}

			Dictionary<object, object> Map(long count)
			{
				CheckCount(count);
				var map = new Dictionary<object, object>();
				for (long i = 0; i < count; ++i)
				{
					object key = Read();
					map[key ?? ""] = Read();
				}
				return map;
			}

			static float Float(byte[] body, int offset)
			{
				if (!BitConverter.IsLittleEndian)
				{
					System.Array.Reverse(body, offset, 4);
				}
				return BitConverter.ToSingle(body, offset);
			}

			object Extension(sbyte type, byte[] body)
			{
				switch (type)
				{
					case FunctionReferenceType:
					case ServerCallbackType:
						string reference = Encoding.UTF8.GetString(body);
						return UnpackReference != null ? UnpackReference(reference) : reference;
					case 20:
						if (body.Length == 8)
						{
							return new Vector2(Float(body, 0), Float(body, 4));
						}
						break;
					case 21:
						if (body.Length == 12)
						{
							return new Vector3(Float(body, 0), Float(body, 4), Float(body, 8));
						}
						break;
					case 22:
						if (body.Length == 16)
						{
							return new Vector4(Float(body, 0), Float(body, 4), Float(body, 8), Float(body, 12));
						}
						break;
					case 23:
						if (body.Length == 16)
						{
							return new Quaternion(Float(body, 0), Float(body, 4), Float(body, 8), Float(body, 12));
						}
						break;
					default:
						return body;
				}
				throw new FormatException("msgpack: vector extension " + type + " of " + body.Length + " bytes");
			}

			public object Read()
			{
				byte type = Next();
				if (type <= 0x7f)
				{
					return (int)type;
				}
				if (type >= 0xe0)
				{
					return (int)(sbyte)type;
				}
				if ((type & 0xf0) == 0x80)
				{
					return Map(type & 0x0f);
				}
				if ((type & 0xf0) == 0x90)
				{
					return Array(type & 0x0f);
				}
				if ((type & 0xe0) == 0xa0)
				{
					return Encoding.UTF8.GetString(Bytes(type & 0x1f));
				}
				switch (type)
				{
					case 0xc0: return null;
					case 0xc2: return false;
					case 0xc3: return true;
					case 0xc4: return Bytes((long)BigEndian(1));
					case 0xc5: return Bytes((long)BigEndian(2));
					case 0xc6: return Bytes((long)BigEndian(4));
					case 0xc7: { long n = (long)BigEndian(1); sbyte t = (sbyte)Next(); return Extension(t, Bytes(n)); }
					case 0xc8: { long n = (long)BigEndian(2); sbyte t = (sbyte)Next(); return Extension(t, Bytes(n)); }
					case 0xc9: { long n = (long)BigEndian(4); sbyte t = (sbyte)Next(); return Extension(t, Bytes(n)); }
					case 0xca: return BitConverter.ToSingle(BitConverter.GetBytes((uint)BigEndian(4)), 0);
					case 0xcb: return BitConverter.Int64BitsToDouble((long)BigEndian(8));
					case 0xcc: return Integer((long)BigEndian(1));
					case 0xcd: return Integer((long)BigEndian(2));
					case 0xce: return Integer((long)BigEndian(4));
					case 0xcf: { ulong value = BigEndian(8); return value <= long.MaxValue ? Integer((long)value) : (object)value; }
					case 0xd0: return Integer((sbyte)BigEndian(1));
					case 0xd1: return Integer((short)BigEndian(2));
					case 0xd2: return Integer((int)BigEndian(4));
					case 0xd3: return Integer((long)BigEndian(8));
					case 0xd4: { sbyte t = (sbyte)Next(); return Extension(t, Bytes(1)); }
					case 0xd5: { sbyte t = (sbyte)Next(); return Extension(t, Bytes(2)); }
					case 0xd6: { sbyte t = (sbyte)Next(); return Extension(t, Bytes(4)); }
					case 0xd7: { sbyte t = (sbyte)Next(); return Extension(t, Bytes(8)); }
					case 0xd8: { sbyte t = (sbyte)Next(); return Extension(t, Bytes(16)); }
					case 0xd9: return Encoding.UTF8.GetString(Bytes((long)BigEndian(1)));
					case 0xda: return Encoding.UTF8.GetString(Bytes((long)BigEndian(2)));
					case 0xdb: return Encoding.UTF8.GetString(Bytes((long)BigEndian(4)));
					case 0xdc: return Array((long)BigEndian(2));
					case 0xdd: return Array((long)BigEndian(4));
					case 0xde: return Map((long)BigEndian(2));
					case 0xdf: return Map((long)BigEndian(4));
				}
				throw new FormatException("msgpack: unknown type byte 0x" + type.ToString("x2"));
			}
		}
	}
}

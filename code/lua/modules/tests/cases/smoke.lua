return {
  { "hex(msgpack.pack(1, 'a', {1,2}))", '"01 a1 61 92 01 02"' },
}

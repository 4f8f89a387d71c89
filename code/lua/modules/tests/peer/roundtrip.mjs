// Round trips between the Lua msgpack module and a real MessagePack
// implementation (msgpackr), over the msgpack-test-suite vectors:
//   1. every encoding of every suite value decodes in Lua to that value;
//   2. what Lua packs again from it decodes with msgpackr to the same value,
//      and is one of the suite's own encodings of it;
//   3. values msgpackr packs (vectors as extension types 20 to 23 included)
//      decode in Lua as expected, and values Lua packs decode with msgpackr.
//
//   node roundtrip.mjs <qlua54mod> <peer.lua> <node_modules dir>

import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import { createInterface } from "node:readline";
import path from "node:path";

const [qlua, peerScript, modulesDir] = process.argv.slice(2);
const require = createRequire(path.join(modulesDir, "index.js"));
const suite = require("msgpack-test-suite/dist/msgpack-test-suite.json");
const { Packr, Unpackr, addExtension } = require("msgpackr");

// The dialect's vectors as msgpackr extensions: little-endian float32 payloads.
class LuaVector {
  constructor(components) { this.components = components; }
}
const vectorClasses = {
  v2: class Vector2 extends LuaVector {}, v3: class Vector3 extends LuaVector {},
  v4: class Vector4 extends LuaVector {}, q: class Quat extends LuaVector {},
};
const vector = (kind, components) => Object.assign(new vectorClasses[kind](components), { kind });
for (const [type, kind] of [[20, "v2"], [21, "v3"], [22, "v4"], [23, "q"]]) {
  addExtension({
    Class: vectorClasses[kind], type,
    pack: (v) => { const b = Buffer.alloc(4 * v.components.length); v.components.forEach((c, i) => b.writeFloatLE(c, 4 * i)); return b; },
    unpack: (b) => vector(kind, Array.from({ length: b.length / 4 }, (_, i) => b.readFloatLE(4 * i))),
  });
}
const unpackr = new Unpackr({ useRecords: false, mapsAsObjects: true, int64AsType: "bigint" });

// --- the Lua peer: one request line, one answer line --------------------
const lua = spawn(qlua, [peerScript], { stdio: ["pipe", "pipe", "inherit"] });
const answers = createInterface({ input: lua.stdout });
const waiting = [];
answers.on("line", (line) => waiting.shift()(line));
const ask = (line) => new Promise((resolve) => { waiting.push(resolve); lua.stdin.write(line + "\n"); });

let passed = 0, failed = 0;
function check(ok, what, detail) {
  if (ok) { passed++; return; }
  failed++;
  console.log(`FAIL ${what}\n  ${detail}`);
}

// --- descriptions, as peer.lua writes them ------------------------------
const hexOf = (buffer) => Buffer.from(buffer).toString("hex");
const floatText = (x) => { const b = Buffer.alloc(8); b.writeDoubleBE(x); return "f:" + hexOf(b); };
const float32Text = (x) => { const b = Buffer.alloc(4); b.writeFloatBE(x); return hexOf(b); };
const int64Max = (1n << 63n) - 1n;

function describe(value, asFloat) {
  if (value === null || value === undefined) return "nil";
  if (typeof value === "boolean") return String(value);
  if (typeof value === "bigint") return asFloat || value > int64Max ? floatText(Number(value)) : "i:" + value;
  if (typeof value === "number") return asFloat || !Number.isInteger(value) ? floatText(value) : "i:" + value;
  if (typeof value === "string") return "s:" + hexOf(Buffer.from(value, "utf8"));
  if (value instanceof Uint8Array) return "s:" + hexOf(value);
  if (value instanceof LuaVector) return value.kind + ":" + value.components.map(float32Text).join(",");
  const entries = Array.isArray(value) ? value.map((v, i) => [i + 1, v]) : Object.entries(value);
  const parts = entries.filter(([, v]) => v !== null && v !== undefined)
    .map(([k, v]) => describe(typeof k === "number" ? k : String(k), false) + "=" + describe(v, asFloat));
  return "{" + parts.sort().join(",") + "}";
}

// A suite entry's value as JavaScript, and how Lua will describe it.
function suiteValue(entry) {
  if ("bignum" in entry) return BigInt(entry.bignum);
  if ("binary" in entry) return Buffer.from(entry.binary.replace(/-/g, ""), "hex");
  for (const key of ["nil", "bool", "number", "string", "array", "map"]) if (key in entry) return entry[key];
  return undefined;
}

// Extension values decode in Lua to their payload string.
function extensionPayload(hex) {
  const header = { d4: 2, d5: 2, d6: 2, d7: 2, d8: 2, c7: 3, c8: 4, c9: 6 }[hex.slice(0, 2)];
  return "s:" + hex.slice(2 * header);
}

// Lua cannot tell an empty array from an empty map; compare them as one.
function normalise(value) {
  if (typeof value === "bigint") return value > int64Max ? String(Number(value)) : String(value);
  if (typeof value === "number") return String(value);
  if (value instanceof Uint8Array) return "bytes:" + hexOf(value);
  if (value === null || typeof value !== "object") return value === undefined ? null : value;
  const entries = Array.isArray(value) ? value.map((v, i) => [String(i + 1), v]) : Object.entries(value);
  return Object.fromEntries(entries.map(([k, v]) => [k, normalise(v)]).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)));
}
const same = (a, b) => JSON.stringify(normalise(a)) === JSON.stringify(normalise(b));
const hasEmptyMap = (v) => v !== null && typeof v === "object" && !Array.isArray(v) && !(v instanceof Uint8Array)
  && (Object.keys(v).length === 0 || Object.values(v).some(hasEmptyMap)) || Array.isArray(v) && v.some(hasEmptyMap);

// --- 1 and 2: the suite -------------------------------------------------
for (const [file, entries] of Object.entries(suite)) {
  for (const entry of entries) {
    const isExtension = "ext" in entry || "timestamp" in entry;
    const value = suiteValue(entry);
    const encodings = entry.msgpack.map((h) => h.replace(/-/g, ""));
    for (const hex of encodings) {
      const answer = await ask("D " + hex);
      const [description, repacked] = answer.split("\t");
      const asFloat = hex.startsWith("ca") || hex.startsWith("cb");
      const expected = isExtension ? extensionPayload(hex) : describe(value, asFloat);
      check(description === expected, `${file}: Lua decodes ${hex}`, `got ${answer}, expected ${expected}`);
      if (isExtension || "binary" in entry || repacked === undefined) continue;
      const back = unpackr.unpack(Buffer.from(repacked, "hex"));
      check(same(back, value), `${file}: msgpackr decodes Lua's ${repacked} of ${hex}`, `got ${JSON.stringify(normalise(back))}`);
      // Integers beyond the signed 64-bit range become floats in Lua.
      if (!hasEmptyMap(value) && !(typeof value === "bigint" && value > int64Max)) {
        check(encodings.includes(repacked), `${file}: Lua's encoding ${repacked} of ${hex} is one the suite lists`, encodings.join(" "));
      }
    }
  }
}

// --- 3: values packed by msgpackr, decoded in Lua -----------------------
const packr = new Packr({ useRecords: false, variableMapSize: true });
const fromPeer = [
  [0, "i:0"], [-1, "i:-1"], [255, "i:255"], [65536, "i:65536"], [-2147483649n, "i:-2147483649"],
  [9007199254740993n, "i:9007199254740993"], [0.1, floatText(0.1)], [-2.5e-10, floatText(-2.5e-10)],
  ["héllo", describe("héllo")], ["x".repeat(70000), describe("x".repeat(70000))],
  [[1, [2, [3]]], "{i:1=i:1,i:2={i:1=i:2,i:2={i:1=i:3}}}"], [{ a: 1, b: [true, false] }, "{s:61=i:1,s:62={i:1=true,i:2=false}}"],
  [vector("v2", [1, 2]), "v2:3f800000,40000000"], [vector("v3", [0.5, -1, 3]), "v3:3f000000,bf800000,40400000"],
  [vector("v4", [1, 2, 3, 4]), "v4:3f800000,40000000,40400000,40800000"], [vector("q", [0, 0, 0, 1]), "q:00000000,00000000,00000000,3f800000"],
];
for (const [value, expected] of fromPeer) {
  const hex = hexOf(packr.pack(value));
  const [description] = (await ask("D " + hex)).split("\t");
  check(description === expected, `Lua decodes msgpackr's ${hex.slice(0, 40)}`, `got ${description}, expected ${expected}`);
}

// --- 3: values packed by Lua, decoded by msgpackr -----------------------
const largeArray = Array.from({ length: 70000 }, (_, i) => (i + 1) % 7);
const fromLua = {
  integers: [0, 1, 127, 128, 255, 256, 65535, 65536, 4294967295, 4294967296n, int64Max,
             -1, -32, -33, -128, -129, -32768, -32769, -2147483648, -2147483649n, -(1n << 63n)],
  floats: [0.5, -0.5, 1.0, 3.25e-300, 1e300, 1 / 3],
  strings: ["", "a", "x".repeat(31), "x".repeat(32), "y".repeat(300), "z".repeat(70000), "café"],
  containers: [[], [1, 2, 3], { a: 1, b: { c: [true, false] } }, { 1: "one", 3: "three" }],
  vectors: [vector("v2", [1, 2]), vector("v3", [0.5, -1, 3]), vector("v4", [1, 2, 3, 4]), vector("q", [0.25, 0.125, 1, 0.5])],
  largearray: largeArray,
};
for (const [name, expected] of Object.entries(fromLua)) {
  const back = unpackr.unpack(Buffer.from(await ask("E " + name), "hex"));
  const ok = name === "vectors" ? describe(back) === describe(expected) : same(back, expected);
  check(ok, `msgpackr decodes Lua's ${name}`, `got ${JSON.stringify(back, (k, v) => typeof v === "bigint" ? String(v) : v).slice(0, 300)}`);
}

lua.stdin.end();
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);

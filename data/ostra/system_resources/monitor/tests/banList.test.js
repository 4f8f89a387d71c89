'use strict';

const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const test = require('node:test');

const { BanList } = require('../server/banList');

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'monitor-bans-'));
test.after(() => fs.rmSync(root, { recursive: true, force: true }));

const NOW = 1_800_000_000;

function ban(id, fields = {}) {
  return { id, identifiers: [`ip:192.0.2.${id}`], name: `p${id}`, reason: 'r', since: NOW - 10, until: null, by: 'console',
    ...fields };
}

function listOf(files) {
  const folder = fs.mkdtempSync(path.join(root, 'server-'));
  for (const [name, text] of Object.entries(files)) {
    if (text === null) {
      fs.mkdirSync(path.join(folder, name));
    } else {
      fs.writeFileSync(path.join(folder, name), text);
    }
  }
  return new BanList({ folder: () => folder, now: () => NOW * 1000 }).read();
}

test('the bans in force, newest first, with the journal read over the file', () => {
  const file = JSON.stringify({ bans: [ban(1), ban(2, { until: NOW - 1 }), ban(3, { until: NOW + 60 }), ban(4)], nextId: 5 });
  const journal = [JSON.stringify({ ban: ban(5) }), JSON.stringify({ lift: [4] }), '',
    JSON.stringify({ ban: ban(1, { reason: 'changed' }) })].join('\n');
  const list = listOf({ 'bans.json': file, 'bans.json.journal': journal });
  assert.deepStrictEqual(list.bans.map((b) => b.id), [5, 3, 1]);
  assert.strictEqual(list.bans[2].reason, 'changed');
  assert.strictEqual(list.error, null);
  assert.strictEqual(list.skipped, 0);
});

test('whatever the files hold, the list reads what it can and says what it cannot', () => {
  const cases = [
    [{}, [], 0, false],
    [{ 'bans.json.journal': JSON.stringify({ ban: ban(7) }) }, [7], 0, false],
    [{ 'bans.json': '' }, [], 0, true],
    [{ 'bans.json': '{"bans": [' }, [], 0, true],
    [{ 'bans.json': '[]' }, [], 0, true],
    [{ 'bans.json': 'null' }, [], 0, true],
    [{ 'bans.json': '{"bans": {"id": 1}}' }, [], 0, true],
    [{ 'bans.json': null }, [], 0, true],
    [{ 'bans.json': JSON.stringify({ bans: [ban(1), null, 7, ban(-1), ban(1.5), ban(2 ** 53), { ...ban(3), identifiers: 'ip:x' },
      ban(4, { until: 'tomorrow' }), ban(5, { name: 7, reason: [], since: 'x' })] }) }, [5, 1], 7, false],
    [{ 'bans.json': JSON.stringify({ bans: [ban(1)] }), 'bans.json.journal': 'not json\n{"lift": "all"}\n[1]\n' }, [1], 3, false],
  ];
  for (const [files, ids, skipped, failed] of cases) {
    const list = listOf(files);
    assert.deepStrictEqual(list.bans.map((b) => b.id), ids, JSON.stringify(files));
    assert.strictEqual(list.skipped, skipped, JSON.stringify(files));
    assert.strictEqual(list.error !== null, failed, JSON.stringify(files));
  }
  const odd = listOf({ 'bans.json': JSON.stringify({ bans: [ban(5, { name: 7, reason: [], since: 'x' })] }) }).bans[0];
  assert.deepStrictEqual([odd.name, odd.reason, odd.since], ['', '', null]);
});

// The tests' own harness, without a browser: a call into an engine that does not answer fails in
// time, saying which call it was.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { boundedCalls } from './engines/wait.mjs';

test('a call into an engine that is not answered fails in time, naming the call; one answered passes its answer on', async () => {
  const engine = boundedCalls({ hang: () => new Promise(() => {}), answer: async (x) => x + 1, plain: () => 7 }, 'webkit page', 50);
  const started = Date.now();
  await assert.rejects(engine.hang(), /no answer from the engine to webkit page\.hang within 50 ms/);
  assert.ok(Date.now() - started < 2000, 'in time');
  assert.equal(await engine.answer(1), 2);
  assert.equal(engine.plain(), 7);
});

// Waiting for what a page does: check() again and again until it gives something, or the time is up.
export async function waitUntil(check, { timeout = 5000, interval = 20, message = 'the condition' } = {}) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      const value = await check();
      if (value) return value;
    } catch (error) {
      last = error;
    }
    if (Date.now() > end) throw new Error(`timed out after ${timeout} ms waiting for ${message}${last ? `: ${last.message}` : ''}`);
    await new Promise((resolve) => setTimeout(resolve, interval));
  }
}

// The longest any one call into a browser engine may take: past it the call fails, saying what
// it was, instead of the test waiting on an engine that does not answer (as a loaded machine's
// WebDriver can fail to) until the test runner gives up.
export const callTimeout = 60000;

export function bounded(promise, what, timeout = callTimeout) {
  let timer;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`no answer from the engine to ${what} within ${timeout} ms`)), timeout);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// The object with each of its methods that answers later bounded so; kind names them.
export function boundedCalls(object, kind, timeout = callTimeout) {
  return new Proxy(object, {
    get(target, key) {
      const value = target[key];
      if (typeof value !== 'function') return value;
      return (...args) => {
        const result = value.apply(target, args);
        return result && typeof result.then === 'function' ? bounded(result, `${kind}.${String(key)}`, timeout) : result;
      };
    },
  });
}

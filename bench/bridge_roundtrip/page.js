// SPDX-License-Identifier: MIT
// Round-trip batches in the hosted page. CONFIG (filled in by run) says which channel this page
// measures; the page reports its figures under CONFIG.report and then moves to CONFIG.next.
(async () => {
  const report = (data) => vaskReport(CONFIG.report, data);
  try {
    const bridge = window.__VASK_BRIDGE__;
    if (!bridge || typeof bridge.invoke !== 'function') throw new Error('no bridge object');
    const refusal = 'Command ' + CONFIG.cmd + ' not allowed by ACL';
    const unexpected = (what) => { throw new Error('unexpected answer: ' + what); };

    // A refused invoke; anything but the refusal fails the run.
    const viaBridge = () => bridge.invoke(CONFIG.cmd).then(
      (value) => unexpected('resolved with ' + JSON.stringify(value)),
      (reason) => { if (reason !== refusal) unexpected(String(reason)); });

    // The page's own POST without the key header: the shell answers 500 before any bridge work.
    // The body is read, as the bridge reads every answer's body.
    const rawScheme = () => fetch('ipc://localhost/x', { method: 'POST' }).then((response) =>
      response.text().then((text) => {
        if (response.status !== 500 || text !== 'missing Vask-Invoke-Key header')
          unexpected(response.status + ' ' + text);
      }));

    // A text the shell cannot read as a request: it answers by evaluating console.error in this
    // page. Answers come in the order of the messages, so the oldest waiter takes each.
    const waiting = [];
    const consoleError = console.error;
    console.error = function (...args) {
      const waiter = waiting.shift();
      if (waiter) waiter(args[0]);
      else consoleError.apply(console, args);
    };
    let rawChannelText = null;
    const rawChannel = () => new Promise((resolve, reject) => {
      waiting.push((text) => {
        if (typeof text !== 'string' || text === '') {
          reject(new Error('unexpected answer: ' + String(text)));
          return;
        }
        rawChannelText = text;
        resolve();
      });
      window.ipc.postMessage('x');
    });

    // The bridge's own request without the key: the same headers, body and answer reading as a
    // refused invoke, answered at once with the missing-key text. Bridge minus this is the cost
    // of the bridge's work; this minus raw is the cost of its message format on the channel.
    const wireScheme = () => fetch('ipc://localhost/' + encodeURIComponent(CONFIG.cmd), {
      method: 'POST',
      body: '{}',
      headers: { 'Content-Type': 'application/json', 'Vask-Callback': '3141592653',
                 'Vask-Error': '2718281828' },
    }).then((response) => {
      response.headers.get('Vask-Response');
      const type = response.headers.get('Content-Type');
      return response.text().then((text) => {
        if (response.status !== 500 || type !== 'text/plain' ||
            text !== 'missing Vask-Invoke-Key header')
          unexpected(response.status + ' ' + type + ' ' + text);
      });
    });
    const wireMessage = JSON.stringify({ cmd: CONFIG.cmd, callback: 3141592653, error: 2718281828,
      options: { customProtocolIpcBlocked: true }, payload: {} });
    let wireChannelText = null;
    const wireChannel = () => new Promise((resolve, reject) => {
      waiting.push((text) => {
        if (typeof text !== 'string' || !text.includes('__invokeKey')) {
          reject(new Error('unexpected answer: ' + String(text)));
          return;
        }
        wireChannelText = text;
        resolve();
      });
      window.ipc.postMessage(wireMessage);
    });

    const order = ['bridge', 'wire', 'raw'];
    const kinds = CONFIG.channel === 'scheme'
      ? { bridge: viaBridge, wire: wireScheme, raw: rawScheme }
      : { bridge: viaBridge, wire: wireChannel, raw: rawChannel };

    // µs per round trip, each awaited before the next starts.
    async function sequential(call, count) {
      const start = performance.now();
      for (let i = 0; i < count; i++) await call();
      return (performance.now() - start) * 1000 / count;
    }

    // µs per round trip with `width` calls outstanding: each answer starts the next call.
    function inFlight(call, count, width) {
      return new Promise((resolve, reject) => {
        let started = 0;
        let finished = 0;
        const start = performance.now();
        const launch = () => {
          started++;
          call().then(() => {
            finished++;
            if (finished === count) resolve((performance.now() - start) * 1000 / count);
            else if (started < count) launch();
          }, reject);
        };
        for (let i = 0; i < Math.min(width, count); i++) launch();
      });
    }

    // The first bridge call on a page whose policy blocks the scheme is the one that switches
    // to the message channel; warm-up takes it, and lets the engine compile the paths.
    for (const name of order) {
      const call = kinds[name];
      await sequential(call, CONFIG.warmup);
      await inFlight(call, CONFIG.warmup, CONFIG.width);
    }

    const figures = { sequential: { bridge: [], wire: [], raw: [] },
                      inflight: { bridge: [], wire: [], raw: [] } };
    // The server reads the client's CPU time (and switches a profiler) at each mark, outside
    // the timed spans.
    const marked = async (label, measure) => {
      const key = CONFIG.channel + '/' + label;
      await fetch('/mark?start:' + key);
      const figure = await measure();
      await fetch('/mark?end:' + key);
      return figure;
    };
    for (let batch = 0; batch < CONFIG.batches; batch++) {
      for (const name of order)
        figures.sequential[name].push(await marked('sequential/' + name,
          () => sequential(kinds[name], CONFIG.sequential)));
      for (const name of order)
        figures.inflight[name].push(await marked('inflight/' + name,
          () => inFlight(kinds[name], CONFIG.inflight, CONFIG.width)));
    }
    await report({ figures, rawChannelText, wireChannelText });
  } catch (e) {
    await report({ pageError: String((e && e.stack) || e) });
  }
  if (CONFIG.next) location.href = CONFIG.next;
})();

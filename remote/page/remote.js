'use strict';
// The console's faders, live both ways over one WebSocket. The access code
// comes in the address's fragment, which never leaves the phone except in
// the hello message.
(() => {
  const faders = document.getElementById('faders');
  const connection = document.getElementById('connection');
  const stream = document.getElementById('stream');
  const form = document.getElementById('code-form');
  const codeInput = document.getElementById('code');
  const codeProblem = document.getElementById('code-problem');
  const snapshotSection = document.getElementById('snapshots-section');
  const snapshotList = document.getElementById('snapshots');
  const KNOB = 28;
  const MAX = 255;

  let code = decodeURIComponent(location.hash.slice(1));
  let socket = null;
  let retry = 500;
  let pinger = null;
  const cells = [];
  // Faders under a finger or the mouse keep the latest outside update (the
  // desk, another page) until let go, as the desk's own faders do.
  const held = new Set();

  function send(message) {
    if (socket && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(message));
  }

  function place(cell, value) {
    cell.value = value;
    const travel = cell.fader.clientHeight - KNOB - 4;
    cell.knob.style.top = (2 + Math.round(travel * (1 - value / MAX))) + 'px';
    cell.fader.setAttribute('aria-valuenow', String(value));
    cell.fader.setAttribute('aria-valuetext', String(value));
    cell.readout.textContent = String(value);
  }

  function move(cell, value) {
    value = Math.max(0, Math.min(MAX, Math.round(value)));
    // The drag moved after any outside update: it wins.
    cell.echo = undefined;
    if (value === cell.value) return;
    place(cell, value);
    send({ type: 'move', fader: cell.number, value });
  }

  function valueAt(cell, clientY) {
    const box = cell.fader.getBoundingClientRect();
    const travel = box.height - KNOB - 4;
    return MAX * (1 - (clientY - box.top - 2 - KNOB / 2) / travel);
  }

  function build(state) {
    faders.textContent = '';
    cells.length = 0;
    for (const f of state.faders) {
      const cell = { number: f.number, value: -1 };
      const box = document.createElement('div');
      box.className = 'cell';
      cell.readout = document.createElement('div');
      cell.readout.className = 'value';
      cell.readout.setAttribute('aria-hidden', 'true');
      cell.fader = document.createElement('div');
      cell.fader.className = 'fader';
      cell.fader.tabIndex = 0;
      cell.fader.setAttribute('role', 'slider');
      cell.fader.setAttribute('aria-orientation', 'vertical');
      cell.fader.setAttribute('aria-valuemin', '0');
      cell.fader.setAttribute('aria-valuemax', String(MAX));
      cell.fader.setAttribute('aria-label', f.name || String(f.number));
      cell.fader.style.background = f.trough;
      cell.knob = document.createElement('div');
      cell.knob.className = 'knob';
      cell.knob.style.background = state.label.background;
      cell.fader.appendChild(cell.knob);
      const name = document.createElement('div');
      name.className = 'name';
      name.textContent = f.name || String(f.number);
      name.style.color = state.label.text;
      name.style.fontSize = Math.max(8, Math.min(40, f.font)) + 'pt';
      name.setAttribute('aria-hidden', 'true');
      box.append(cell.readout, cell.fader, name);
      faders.appendChild(box);
      cells.push(cell);
      place(cell, f.value);
      attach(cell);
    }
    document.body.style.background = state.label.background;
    showSnapshots(state.snapshots);
    stream.textContent = state.stream;
  }

  function attach(cell) {
    // Each pointer drags its own fader, so several fingers move several.
    cell.fader.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      cell.fader.setPointerCapture(e.pointerId);
      held.add(cell.number);
      cell.grab = e.clientY;
      cell.grabValue = cell.value;
      cell.fader.focus({ preventScroll: true });
    });
    cell.fader.addEventListener('pointermove', (e) => {
      if (!cell.fader.hasPointerCapture(e.pointerId)) return;
      e.preventDefault();
      const box = cell.fader.getBoundingClientRect();
      const travel = box.height - KNOB - 4;
      move(cell, cell.grabValue + (cell.grab - e.clientY) * MAX / travel);
    });
    const release = (e) => {
      if (cell.fader.hasPointerCapture(e.pointerId)) cell.fader.releasePointerCapture(e.pointerId);
      held.delete(cell.number);
      if (cell.echo !== undefined) { place(cell, cell.echo); cell.echo = undefined; }
    };
    cell.fader.addEventListener('pointerup', release);
    cell.fader.addEventListener('pointercancel', release);
    cell.fader.addEventListener('keydown', (e) => {
      const steps = { ArrowUp: 1, ArrowRight: 1, ArrowDown: -1, ArrowLeft: -1, PageUp: 16, PageDown: -16 };
      if (e.key in steps) move(cell, cell.value + steps[e.key]);
      else if (e.key === 'Home') move(cell, 0);
      else if (e.key === 'End') move(cell, MAX);
      else return;
      e.preventDefault();
    });
  }

  function showSnapshots(names) {
    snapshotList.textContent = '';
    snapshotSection.hidden = names.length === 0;
    for (const name of names) {
      const item = document.createElement('li');
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = name;
      button.addEventListener('click', () => {
        if (confirm('Restore the fader values of "' + name + '"?')) send({ type: 'restore', name });
      });
      item.appendChild(button);
      snapshotList.appendChild(item);
    }
  }

  function receive(event) {
    let message;
    try { message = JSON.parse(event.data); } catch (e) { return; }
    if (message.type === 'state') {
      connection.textContent = 'Connected';
      connection.classList.remove('lost');
      form.hidden = true;
      retry = 500;
      build(message);
    } else if (message.type === 'values') {
      for (const [number, value] of message.values) {
        const cell = cells[number - 1];
        if (!cell) continue;
        if (held.has(number)) cell.echo = value; else place(cell, value);
      }
    } else if (message.type === 'stream') {
      stream.textContent = message.text;
    } else if (message.type === 'refused') {
      code = '';
      codeProblem.textContent = message.reason === 'wait'
        ? 'Too many wrong codes: wait ' + message.seconds + ' s and try again.'
        : message.reason === 'busy' ? 'The console has too many remotes connected.'
        : 'That code is not the one the console shows.';
      askForCode();
    } else if (message.type === 'error') {
      alert(message.text);
    }
  }

  function askForCode() {
    form.hidden = false;
    connection.textContent = 'Not connected';
    codeInput.focus();
  }

  function connect() {
    if (!code) { askForCode(); return; }
    connection.textContent = 'Connecting…';
    socket = new WebSocket((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/ws');
    socket.addEventListener('open', () => send({ type: 'hello', code }));
    socket.addEventListener('message', receive);
    socket.addEventListener('close', () => {
      socket = null;
      if (!code) return;
      // Back after a network drop: the console sends the whole state again.
      connection.textContent = 'Connection lost, reconnecting…';
      connection.classList.add('lost');
      setTimeout(connect, retry);
      retry = Math.min(retry * 2, 5000);
    });
  }

  form.addEventListener('submit', (e) => {
    e.preventDefault();
    code = codeInput.value.trim();
    codeProblem.textContent = '';
    if (socket) socket.close(); else connect();
  });
  window.addEventListener('resize', () => cells.forEach((c) => place(c, c.value)));
  pinger = setInterval(() => send({ type: 'ping' }), 15000);
  connect();
})();

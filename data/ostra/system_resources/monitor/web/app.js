// The administration page: setup, login, and the tabs that show and steer
// the game server. Every request goes to /monitor/api/ with the session's
// token, which the page keeps in its origin's storage: the session cookie
// alone is no session (server/sessions.js says why).
'use strict';

(() => {
  const API = '/monitor/api';
  const KEPT_LINES = 2000;
  // Read at each request: the page's other tabs share it, and a login in
  // one of them replaces the session of all.
  const TOKEN_KEY = 'monitor.sessionToken';
  const $ = (selector) => document.querySelector(selector);
  const sessionToken = () => localStorage.getItem(TOKEN_KEY);
  let events = null;
  let currentTab = 'server';
  let refreshTimer = null;

  // ----------------------------------------------------------------- util

  function notice(text, isError = false) {
    const box = $('#notice');
    box.textContent = text;
    box.className = isError ? 'error' : 'ok';
    box.hidden = !text;
  }

  const showError = (error) => notice(error.message, true);

  // What a button or form asks for, as its handler: a refusal shows in the
  // notice.
  const reporting = (action) => async (...args) => {
    try {
      await action(...args);
    } catch (error) {
      showError(error);
    }
  };

  async function api(method, path, body) {
    const headers = {};
    if (sessionToken()) {
      headers['X-CSRF-Token'] = sessionToken();
    }
    if (body !== undefined) {
      headers['Content-Type'] = 'application/json';
    }
    const response = await fetch(API + path, {
      method, headers, credentials: 'same-origin', body: body === undefined ? undefined : JSON.stringify(body),
    });
    const data = await response.json().catch(() => ({}));
    if (response.status === 401 && path !== '/login') {
      showLogin();
    }
    if (!response.ok) {
      throw new Error(data.error || `The monitor answered ${response.status}.`);
    }
    return data;
  }

  // Each cell names its column, which a narrow page shows beside the value
  // (app.css lays such a table out as cards).
  function labelCells(row, table) {
    const headings = [...document.querySelectorAll(`${table} thead th`)].map((th) => th.textContent);
    [...row.cells].forEach((cell, index) => {
      cell.dataset.label = headings[index] || '';
    });
  }

  function element(tag, text, className) {
    const node = document.createElement(tag);
    if (text !== undefined) {
      node.textContent = text;
    }
    if (className) {
      node.className = className;
    }
    return node;
  }

  function duration(ms) {
    if (ms === null || ms === undefined) {
      return '–';
    }
    const seconds = Math.floor(ms / 1000);
    const parts = [[Math.floor(seconds / 86400), 'd'], [Math.floor(seconds / 3600) % 24, 'h'],
      [Math.floor(seconds / 60) % 60, 'min'], [seconds % 60, 's']];
    return parts.filter(([value], index) => value > 0 || index === 3).map(([value, unit]) => `${value} ${unit}`).join(' ');
  }

  const time = (ms) => (ms ? new Date(ms).toLocaleString() : '–');

  // ---------------------------------------------------------------- views

  function show(view) {
    for (const name of ['setup', 'login', 'app']) {
      $(`#view-${name}`).hidden = name !== view;
    }
    $('#logout').hidden = view !== 'app';
  }

  function keepToken(token) {
    if (token) {
      localStorage.setItem(TOKEN_KEY, token);
    } else {
      localStorage.removeItem(TOKEN_KEY);
    }
  }

  function showLogin() {
    keepToken(null);
    stopEvents();
    show('login');
    $('#header-name').textContent = '';
  }

  async function start() {
    const session = await api('GET', '/session');
    const token = new URLSearchParams(location.search).get('setup');
    if (session.loggedIn) {
      enter(session);
    } else if (session.setupNeeded) {
      keepToken(null);
      show('setup');
      if (!token) {
        $('#setup-error').textContent = 'Open the setup link the monitor printed on its console.';
        $('#setup-error').hidden = false;
      }
    } else {
      showLogin();
    }
  }

  // session: the answer of a login or setup (with the token), or of
  // /session (for the token kept).
  function enter(session) {
    if (session.csrf) {
      keepToken(session.csrf);
    }
    $('#header-name').textContent = session.name;
    if (location.search) {
      history.replaceState(null, '', location.pathname);
    }
    show('app');
    startEvents();
    selectTab(currentTab);
  }

  $('#setup-form').addEventListener('submit', async (event) => {
    event.preventDefault();
    const token = new URLSearchParams(location.search).get('setup') || '';
    try {
      enter(await api('POST', '/setup', { token, name: $('#setup-name').value, password: $('#setup-password').value }));
    } catch (error) {
      $('#setup-error').textContent = error.message;
      $('#setup-error').hidden = false;
    }
  });

  $('#login-form').addEventListener('submit', async (event) => {
    event.preventDefault();
    try {
      const session = await api('POST', '/login', { name: $('#login-name').value, password: $('#login-password').value });
      $('#login-error').hidden = true;
      $('#login-password').value = '';
      enter(session);
    } catch (error) {
      $('#login-error').textContent = error.message;
      $('#login-error').hidden = false;
    }
  });

  $('#logout').addEventListener('click', async () => {
    await api('POST', '/logout', {}).catch(() => {});
    showLogin();
  });

  // ----------------------------------------------------------------- tabs

  const loaders = {
    server: renderServer,
    console: () => {},
    players: loadPlayers,
    resources: loadResources,
    perf: loadPerf,
    config: () => {},
    admins: loadAdmins,
    bans: loadBans,
  };
  const refreshMs = { server: 2000, players: 2000, resources: 5000, perf: 10000, bans: 5000 };

  function selectTab(name) {
    currentTab = name;
    for (const button of document.querySelectorAll('nav button')) {
      button.classList.toggle('active', button.dataset.tab === name);
    }
    for (const tab of document.querySelectorAll('.tab')) {
      tab.hidden = tab.id !== `tab-${name}`;
    }
    if (name === 'config') {
      loadConfig();
    }
    clearInterval(refreshTimer);
    const run = () => loadHeader().then(() => loaders[name]()).catch(showError);
    run();
    refreshTimer = setInterval(run, refreshMs[name] || 2000);
  }

  for (const button of document.querySelectorAll('nav button')) {
    button.addEventListener('click', () => selectTab(button.dataset.tab));
  }

  // --------------------------------------------------------------- server

  let lastServer = null;

  async function loadHeader() {
    if ($('#view-app').hidden) {
      return;
    }
    lastServer = await api('GET', '/server');
    const header = $('#header-state');
    header.textContent = lastServer.state;
    header.className = `state state-${lastServer.state}`;
  }

  function renderServer() {
    const server = lastServer;
    if (!server) {
      return;
    }
    $('#server-state').textContent = server.state + (server.crashLoop ? ' (crash loop: it keeps failing at start)' : '');
    $('#server-state').className = `state-${server.state}`;
    $('#server-uptime').textContent = duration(server.uptimeMs);
    $('#server-pid').textContent = server.pid ? `pid ${server.pid}${server.endpoint ? `, ${server.endpoint}` : ''}` : '–';
    const exit = server.lastExit;
    $('#server-exit').textContent = exit
      ? `${exit.signal ? `killed by ${exit.signal}` : `exit status ${exit.code}`} at ${time(exit.at)}, after ${duration(exit.ranMs)}`
      : '–';
    $('#server-restart-at').textContent = server.restartAt ? time(server.restartAt) : '–';
    $('#server-daily').textContent = server.nextRestartAt ? time(server.nextRestartAt) : 'none (monitor_restartTimes)';
    $('#server-folder').textContent = `${server.serverFolder} (${server.serverConfig})`;
    const running = ['starting', 'running'].includes(server.state);
    $('#server-start').disabled = running || server.state === 'stopping';
    $('#server-stop').disabled = server.state === 'stopped';
    $('#server-restart').disabled = server.state === 'stopping';
  }

  for (const button of document.querySelectorAll('#server-form button')) {
    button.addEventListener('click', reporting(async () => {
      const action = button.dataset.action;
      if (action !== 'start' && !confirm(`${action === 'stop' ? 'Stop' : 'Restart'} the game server?`)) {
        return;
      }
      await api('POST', '/server', { action, reason: $('#server-reason').value });
      notice(`Asked the server to ${action}.`);
      await loadHeader();
      renderServer();
    }));
  }

  // -------------------------------------------------------------- console

  // Terminal colours: the 16 basic ones and the 256-colour table.
  const BASIC = ['#000000', '#cd3131', '#0dbc79', '#e5e510', '#2472c8', '#bc3fbc', '#11a8cd', '#e5e5e5',
    '#666666', '#f14c4c', '#23d18b', '#f5f543', '#3b8eea', '#d670d6', '#29b8db', '#ffffff'];

  function colour256(n) {
    if (n < 16) {
      return BASIC[n];
    }
    if (n >= 232) {
      const level = 8 + (n - 232) * 10;
      return `rgb(${level}, ${level}, ${level})`;
    }
    const index = n - 16;
    const steps = [0, 95, 135, 175, 215, 255];
    return `rgb(${steps[Math.floor(index / 36)]}, ${steps[Math.floor(index / 6) % 6]}, ${steps[index % 6]})`;
  }

  // The line as spans: colour sequences become colours, nothing becomes markup.
  function renderLine(text) {
    const line = element('div');
    let colour = null;
    let bold = false;
    const sequence = /\x1b\[([0-9;]*)m/g;
    let last = 0;
    const add = (part) => {
      if (!part) {
        return;
      }
      const span = element('span', part);
      if (colour) {
        span.style.color = colour;
      }
      if (bold) {
        span.style.fontWeight = 'bold';
      }
      line.append(span);
    };
    for (let match = sequence.exec(text); match; match = sequence.exec(text)) {
      add(text.slice(last, match.index));
      last = sequence.lastIndex;
      const codes = match[1] === '' ? [0] : match[1].split(';').map(Number);
      for (let i = 0; i < codes.length; i += 1) {
        const code = codes[i];
        if (code === 0) {
          colour = null;
          bold = false;
        } else if (code === 1) {
          bold = true;
        } else if (code === 22) {
          bold = false;
        } else if (code >= 30 && code <= 37) {
          colour = BASIC[code - 30];
        } else if (code >= 90 && code <= 97) {
          colour = BASIC[code - 90 + 8];
        } else if (code === 39) {
          colour = null;
        } else if (code === 38 && codes[i + 1] === 5) {
          colour = colour256(codes[i + 2] || 0);
          i += 2;
        } else if (code === 38 && codes[i + 1] === 2) {
          colour = `rgb(${codes[i + 2] || 0}, ${codes[i + 3] || 0}, ${codes[i + 4] || 0})`;
          i += 4;
        }
      }
    }
    add(text.slice(last).replace(/\x1b\[[0-9;]*[A-Za-z]/g, ''));
    return line;
  }

  let lastLineId = 0;

  function addLines(lines) {
    const box = $('#console-lines');
    const atBottom = box.scrollHeight - box.scrollTop - box.clientHeight < 40;
    const fragment = document.createDocumentFragment();
    for (const line of lines) {
      if (line.id <= lastLineId) {
        continue;
      }
      lastLineId = line.id;
      const node = renderLine(line.text);
      node.dataset.id = String(line.id);
      node.className = `line-${line.source}`;
      fragment.append(node);
    }
    box.append(fragment);
    while (box.childElementCount > KEPT_LINES) {
      box.firstElementChild.remove();
    }
    if (atBottom) {
      box.scrollTop = box.scrollHeight;
    }
  }

  // The console's event stream, read with fetch (an EventSource cannot
  // send the session's token): each "data:" line is a console line. The
  // monitor ends a stream after 45 s, and the page then asks again from
  // the last line it saw, as an EventSource would.
  async function readEvents(controller) {
    const response = await fetch(`${API}/console/events?after=${lastLineId}`,
      { headers: { 'X-CSRF-Token': sessionToken() || '' }, signal: controller.signal, credentials: 'same-origin' });
    if (response.status === 401 || response.status === 403) {
      showLogin();
      return false;
    }
    const reader = response.body.pipeThrough(new TextDecoderStream()).getReader();
    let pending = '';
    for (;;) {
      const { value, done } = await reader.read();
      if (done) {
        return true;
      }
      pending += value;
      let end;
      while ((end = pending.indexOf('\n\n')) >= 0) {
        const event = pending.slice(0, end);
        pending = pending.slice(end + 2);
        const data = event.split('\n').filter((line) => line.startsWith('data: ')).map((line) => line.slice(6)).join('\n');
        if (data) {
          addLines([JSON.parse(data)]);
        }
      }
    }
  }

  function startEvents() {
    stopEvents();
    const controller = new AbortController();
    events = controller;
    (async () => {
      while (events === controller) {
        const again = await readEvents(controller).catch(() => events === controller);
        if (!again) {
          return;
        }
        await new Promise((resolve) => setTimeout(resolve, 1000));
      }
    })();
  }

  function stopEvents() {
    if (events) {
      events.abort();
      events = null;
    }
  }

  // The commands sent from this page, for Up and Down.
  const sentCommands = [];
  let sentAt = 0;

  $('#console-form').addEventListener('submit', reporting(async (event) => {
    event.preventDefault();
    const input = $('#console-input');
    if (!input.value.trim()) {
      return;
    }
    await api('POST', '/console', { command: input.value });
    sentCommands.push(input.value);
    sentAt = sentCommands.length;
    input.value = '';
  }));

  $('#console-input').addEventListener('keydown', (event) => {
    if ((event.key !== 'ArrowUp' && event.key !== 'ArrowDown') || sentCommands.length === 0) {
      return;
    }
    event.preventDefault();
    sentAt = Math.max(0, Math.min(sentCommands.length, sentAt + (event.key === 'ArrowUp' ? -1 : 1)));
    event.target.value = sentCommands[sentAt] ?? '';
  });

  // -------------------------------------------------------------- players

  // What a ban does, said before it is done: it is a ban of every
  // identifier the player holds, and an address stands for everyone behind
  // it.
  function banQuestion(player, duration) {
    const lasting = duration ? `for ${{ '1h': 'an hour', '1d': 'a day', '7d': '7 days', '30d': '30 days' }[duration]}` : 'for good';
    const addresses = player.identifiers.filter((identifier) => identifier.startsWith('ip:'));
    return `Ban ${player.name} ${lasting}? Every identifier they hold is banned: ` +
      `${player.identifiers.join(', ') || '(none known)'}.` +
      (addresses.length > 0 ? ` A ban of ${addresses.join(', ')} refuses every player who connects from that address ` +
        '(a household, a shared network), not only this one.' : '') +
      ' The Bans tab lifts it.';
  }

  const playerAction = reporting(async (player, action, reason, duration) => {
    const body = { action, id: player.id, reason };
    if (action === 'ban') {
      body.duration = duration;
    }
    await api('POST', '/players', body);
    notice(`${action === 'kick' ? 'Kicked' : 'Banned'} ${player.name}.`);
    await loadPlayers();
  });

  async function loadPlayers() {
    const data = await api('GET', '/players');
    $('#players-note').textContent = data.error ? `The server's player list cannot be read: ${data.error}`
      : `${data.players.length} player${data.players.length === 1 ? '' : 's'}${data.readAt ? `, read ${time(data.readAt)}` : ''}.`;
    const body = $('#players-table tbody');
    // Rows stay while their player does, so a reason being typed survives a refresh.
    const rows = new Map([...body.rows].map((row) => [row.dataset.id, row]));
    const seen = new Set();
    for (const player of data.players) {
      const id = String(player.id);
      seen.add(id);
      let row = rows.get(id);
      if (!row) {
        row = body.insertRow();
        row.dataset.id = id;
        for (let i = 0; i < 7; i += 1) {
          row.insertCell();
        }
        const reason = element('input');
        reason.placeholder = 'Reason';
        reason.className = 'player-reason';
        reason.maxLength = 200;
        row.cells[4].append(reason);
        const select = element('select');
        select.className = 'player-duration';
        for (const [value, label] of [['', 'for good'], ['1h', '1 hour'], ['1d', '1 day'], ['7d', '7 days'], ['30d', '30 days']]) {
          const option = element('option', label);
          option.value = value;
          select.append(option);
        }
        row.cells[5].append(select);
        const kick = element('button', 'Kick', 'player-kick');
        const ban = element('button', 'Ban', 'player-ban danger');
        kick.type = ban.type = 'button';
        kick.addEventListener('click', () => {
          if (confirm(`Kick ${row.player.name} (id ${row.player.id})? They are dropped and may join again.`)) {
            playerAction(row.player, 'kick', reason.value);
          }
        });
        ban.addEventListener('click', () => {
          if (confirm(banQuestion(row.player, select.value))) {
            playerAction(row.player, 'ban', reason.value, select.value);
          }
        });
        row.cells[6].append(kick, ban);
      }
      row.player = player;
      row.cells[0].textContent = id;
      row.cells[1].textContent = player.name;
      row.cells[2].textContent = player.identifiers.join(', ');
      row.cells[3].textContent = `${player.ping} ms`;
      labelCells(row, '#players-table');
    }
    for (const [id, row] of rows) {
      if (!seen.has(id)) {
        row.remove();
      }
    }
  }

  // ------------------------------------------------------------ resources

  const resourceAction = reporting(async (action, name) => {
    await api('POST', '/resources', name ? { action, name } : { action });
    notice(name ? `Ran ${action} ${name}.` : 'Refreshed the resources.');
    setTimeout(() => loadResources().catch(() => {}), 2500);
  });

  async function loadResources() {
    const data = await api('GET', '/resources');
    const body = $('#resources-table tbody');
    body.replaceChildren();
    for (const resource of data.resources) {
      const row = body.insertRow();
      row.dataset.name = resource.name;
      row.insertCell().textContent = resource.name + (resource.version ? ` ${resource.version}` : '');
      const state = row.insertCell();
      state.textContent = resource.state;
      state.className = `resource-state state-${resource.state}`;
      row.insertCell().textContent = resource.description;
      const actions = row.insertCell();
      if (!resource.actionable) {
        actions.append(element('span', 'Not started from here: its name has characters the console does not take.', 'note'));
      }
      for (const action of !resource.actionable ? [] : resource.state === 'started' ? ['restart', 'stop'] : ['start']) {
        const button = element('button', action[0].toUpperCase() + action.slice(1), `resource-${action}`);
        button.type = 'button';
        button.addEventListener('click', () => resourceAction(action, resource.name));
        actions.append(button);
      }
      labelCells(row, '#resources-table');
    }
    $('#resources-messages').replaceChildren(...data.messages.map((text) => element('li', text)));
  }

  $('#resources-refresh').addEventListener('click', () => resourceAction('refresh'));

  // ---------------------------------------------------------- performance

  const charts = new Map();

  function chart(key, title, labels, xs, columns, unit) {
    const container = $('#perf-charts');
    let entry = charts.get(key);
    const data = [xs, ...columns];
    if (entry && entry.labels.join() !== labels.join()) {
      entry.plot.destroy();
      entry.box.remove();
      entry = null;
    }
    if (!entry) {
      const box = element('div', undefined, 'chart');
      box.dataset.chart = key;
      container.append(box);
      const colours = ['#2472c8', '#cd3131', '#0dbc79', '#bc3fbc', '#e5a50a', '#11a8cd'];
      const options = {
        title,
        width: Math.min(container.clientWidth || 900, 900),
        height: 200,
        // Always the last hour, however few samples there are yet.
        scales: { x: { time: true, range: () => [Date.now() / 1000 - 3600, Date.now() / 1000] } },
        series: [{}, ...labels.map((label, index) => ({ label, stroke: colours[index % colours.length], width: 1.5,
          value: (u, v) => (v === null || v === undefined ? '–' : `${v.toFixed(unit === 'ms' ? 2 : 1)} ${unit}`) }))],
        axes: [{}, { label: unit }],
      };
      entry = { box, labels, plot: new uPlot(options, data, box) };
      charts.set(key, entry);
    } else {
      entry.plot.setData(data);
    }
  }

  async function loadPerf() {
    const { samples } = await api('GET', '/perf');
    $('#perf-note').textContent = samples.length === 0
      ? 'No samples yet: the first comes 10 s after the server starts.' : `${samples.length} samples.`;
    if (typeof uPlot === 'undefined' || samples.length === 0) {
      return;
    }
    const xs = samples.map((sample) => sample.at / 1000);
    const loops = [...new Set(samples.flatMap((sample) => Object.keys(sample.ticks)))].sort();
    const tick = (field) => loops.map((loop) => samples.map((s) => (s.ticks[loop] ? s.ticks[loop][field] : null)));
    chart('p95', 'Tick time, 95th percentile', loops, xs, tick('p95'), 'ms');
    chart('mean', 'Tick time, mean', loops, xs, tick('mean'), 'ms');
    chart('players', 'Players', ['players'], xs, [samples.map((s) => s.players)], '');
    chart('cpu', 'CPU', ['CPU'], xs, [samples.map((s) => s.cpu)], '%');
    chart('memory', 'Memory (resident)', ['memory'], xs, [samples.map((s) => s.memoryMiB)], 'MiB');
  }

  // ------------------------------------------------------------- settings

  const loadConfig = reporting(async () => {
    const data = await api('GET', '/config');
    $('#config-path').textContent = data.path;
    $('#config-text').value = data.text;
    $('#config-saved').hidden = true;
  });

  $('#config-reload').addEventListener('click', loadConfig);

  $('#config-save').addEventListener('click', reporting(async () => {
    const data = await api('POST', '/config', { text: $('#config-text').value });
    $('#config-saved-text').textContent = `Saved${data.backup ? ` (the previous text is in ${data.backup})` : ''}. ` +
      'The server reads it when it starts:';
    $('#config-saved').hidden = false;
  }));

  $('#config-restart').addEventListener('click', reporting(async () => {
    $('#config-saved').hidden = true;
    await api('POST', '/server', { action: 'restart', reason: 'The server restarts for new settings.' });
    notice('Restarting the server.');
  }));

  $('#config-later').addEventListener('click', () => {
    $('#config-saved').hidden = true;
  });

  // ------------------------------------------------------- administrators

  // listing: { names, first }. The first administrator can be removed only
  // by themselves, so no one else is offered the button.
  function renderAdmins(listing) {
    const list = $('#admins-list');
    const me = $('#header-name').textContent;
    list.replaceChildren();
    for (const name of listing.names) {
      const item = element('li', name);
      item.dataset.name = name;
      if (name === listing.first) {
        item.append(' ', element('span', '(first administrator)', 'note'));
      }
      if (name === me) {
        item.append(' ', element('span', '(you)', 'note'));
      }
      if (name !== listing.first || name === me) {
        const remove = element('button', 'Remove', 'danger admin-remove');
        remove.type = 'button';
        remove.addEventListener('click', reporting(async () => {
          if (confirm(`Remove the administrator ${name}? Their sessions end at once.`)) {
            renderAdmins(await api('POST', '/admins', { action: 'remove', name }));
          }
        }));
        item.append(' ', remove);
      }
      list.append(item);
    }
  }

  async function loadAdmins() {
    renderAdmins(await api('GET', '/admins'));
  }

  $('#admins-form').addEventListener('submit', reporting(async (event) => {
    event.preventDefault();
    const data = await api('POST', '/admins', { action: 'add', name: $('#admins-name').value, password: $('#admins-password').value });
    $('#admins-name').value = '';
    $('#admins-password').value = '';
    renderAdmins(data);
    notice('Added the administrator.');
  }));

  $('#password-form').addEventListener('submit', reporting(async (event) => {
    event.preventDefault();
    if ($('#password-new').value !== $('#password-again').value) {
      throw new Error('The new password and its repetition differ.');
    }
    await api('POST', '/admins', { action: 'password', current: $('#password-current').value, password: $('#password-new').value });
    for (const field of ['#password-current', '#password-new', '#password-again']) {
      $(field).value = '';
    }
    notice('Your password is changed; your other sessions have ended.');
  }));

  // ----------------------------------------------------------------- bans

  function banEnd(ban) {
    return ban.until === null ? 'never' : time(ban.until * 1000);
  }

  async function loadBans() {
    const search = $('#bans-search').value.trim();
    const data = await api('GET', `/bans${search ? `?search=${encodeURIComponent(search)}` : ''}`);
    const notes = [`${data.total} ban${data.total === 1 ? '' : 's'} in force${search ? ' that match' : ''}` +
      `${data.total > data.bans.length ? `, the newest ${data.bans.length} shown` : ''} (${data.file}).`];
    if (data.error) {
      notes.push(`The list cannot be read: ${data.error}`);
    }
    if (data.skipped > 0) {
      notes.push(`${data.skipped} entr${data.skipped === 1 ? 'y does' : 'ies do'} not read and ${data.skipped === 1 ? 'is' : 'are'} not shown.`);
    }
    if (data.serverState !== 'running') {
      notes.push('Bans are lifted through the running server: start it to lift one.');
    }
    $('#bans-note').textContent = notes.join(' ');
    const body = $('#bans-table tbody');
    body.replaceChildren();
    for (const ban of data.bans) {
      const row = body.insertRow();
      row.dataset.id = String(ban.id);
      for (const text of [`#${ban.id}`, ban.name || '–', ban.identifiers.join(', '), ban.reason, banEnd(ban)]) {
        row.insertCell().textContent = text;
      }
      const unban = element('button', 'Unban', 'ban-unban');
      unban.type = 'button';
      unban.disabled = data.serverState !== 'running';
      unban.addEventListener('click', reporting(async () => {
        if (confirm(`Lift ban #${ban.id} (${ban.identifiers.join(', ')})? Those identifiers may join again.`)) {
          await api('POST', '/bans', { action: 'unban', id: ban.id });
          notice(`Asked the server to lift ban #${ban.id}.`);
          setTimeout(() => loadBans().catch(() => {}), 1500);
        }
      }));
      row.insertCell().append(unban);
      labelCells(row, '#bans-table');
    }
  }

  $('#bans-form').addEventListener('submit', reporting(async (event) => {
    event.preventDefault();
    await loadBans();
  }));

  start().catch(showError);
})();

// The monitor's settings, read when they are used, so that those set in
// monitor_autoexec.cfg count as those set with +set do:
//
//   monitor_serverFolder  the game server's folder (default: the folder the
//                         monitor runs in; relative to it)
//   monitor_serverConfig  the configuration file the server runs (server.cfg)
//   monitor_autoStart     whether the server starts with the monitor (true)
//   monitor_restartTimes  daily restarts, local times ("04:00 16:30"; none)
//   monitor_endpoint      where the pages are served when nothing else is
//                         (127.0.0.1:40120)
//   monitor_hostNames     names the pages answer for besides addresses,
//                         localhost and the machine's name ("admin.example.org")
'use strict';

const path = require('path');

class MonitorSettings {
  // read(name, fallback): the setting's text (GetConvar).
  constructor(read) {
    this.read = read;
  }

  text(name, fallback) {
    const value = this.read(name, fallback);
    return value === null || value === undefined ? fallback : String(value);
  }

  root() {
    return this.text('serverRoot', process.cwd());
  }

  serverFolder() {
    return path.resolve(this.root(), this.text('monitor_serverFolder', '.'));
  }

  serverConfig() {
    return this.text('monitor_serverConfig', 'server.cfg');
  }

  autoStart() {
    return !['false', '0', 'no', 'off'].includes(this.text('monitor_autoStart', 'true').toLowerCase());
  }

  restartTimes() {
    return this.text('monitor_restartTimes', '');
  }

  endpoint() {
    return this.text('monitor_endpoint', '127.0.0.1:40120');
  }

  // Lower case, without a final dot, as Host headers are compared.
  hostNames() {
    return this.text('monitor_hostNames', '').split(/[\s,]+/).filter(Boolean).map((name) => name.toLowerCase().replace(/\.$/, ''));
  }
}

module.exports = { MonitorSettings };

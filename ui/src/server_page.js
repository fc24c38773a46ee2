// The server page's state, shared by the detail screen and its network and options tabs,
// and the two polls that live only while the page is shown: the console poll and the
// tunnel-address poll.

export const serverPage = {
  // The record last opened (cleared only by a deletion).
  currentServer: null,
  // Whether the page believes the shown server runs.
  serverRunning: false,
  // The server the page was last opened on: an address poll of another one stops.
  currentServerName: null,
  // Whether the server page is the section shown: its polls start and run only then.
  open: false,
  consoleInterval: null,
  playitPollInterval: null,
  // The tunnel address last taken from the agent, so that each one is written once.
  lastKnownPlayitAddr: '',
  // Whose settings the options tab's controls hold: set by a load that succeeded.
  settingsLoaded: null,
};

export function stopConsolePoll() {
  if (serverPage.consoleInterval) {
    clearInterval(serverPage.consoleInterval);
    serverPage.consoleInterval = null;
  }
  if (serverPage.playitPollInterval) {
    clearInterval(serverPage.playitPollInterval);
    serverPage.playitPollInterval = null;
  }
}

// Leaving the server page for another section: its polls end, and none starts again until
// the page is opened again (a start or a restart answered later updates the page only).
export function leaveServerPage() {
  serverPage.open = false;
  stopConsolePoll();
}

// Whether the page still shows the server `name`: an answer that comes late for another one
// changes nothing on the page.
export function isShown(name) {
  return serverPage.currentServer !== null && serverPage.currentServer.name === name;
}

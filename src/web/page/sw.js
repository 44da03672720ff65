// The site's service worker: keeps every file of one version of the site, so that the game
// installs to a home screen and plays offline. The build writes the version (made from the
// files' bytes) and the list of files in place of the two markers below.
'use strict';

const kVersion = 'VERSION';
const kFiles = ['FILES'];
const kCache = `vondalix-${kVersion}`;

self.addEventListener('install', (event) => {
  // Asked for under the version's own address, past every cache on the way, so that the
  // version's files are the version's own.
  event.waitUntil(caches.open(kCache).then((cache) => Promise.all(kFiles.map((file) =>
    fetch(new Request(`${file}?v=${kVersion}`, { cache: 'reload' })).then((response) => {
      if (!response.ok) throw new Error(`${file}: ${response.status}`);
      return cache.put(file, response);
    })))));
});

// A new version waits until the page that found it has all its files (its scripts and the
// program would not match the next version's), then takes over: the next visit is the new one.
self.addEventListener('message', (event) => {
  if (event.data === 'take-over') self.skipWaiting();
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((names) => Promise.all(
    names.filter((name) => name.startsWith('vondalix-') && name !== kCache)
      .map((name) => caches.delete(name)))));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  // Recordings are the server's, never the page's: a download goes to it.
  if (request.method !== 'GET' || new URL(request.url).pathname.includes('/recordings/')) return;
  event.respondWith(caches.open(kCache)
    .then((cache) => cache.match(request.mode === 'navigate' ? './' : request, { ignoreSearch: true }))
    .then((kept) => kept || fetch(request)));
});

// The page's service worker: it adds the cross-origin isolation headers that the
// program's threads need to every response from the page's own origin, so that the
// page plays from a static host that sends no special headers. page.js registers it
// and reloads once; it changes nothing else in the responses.
"use strict";

self.addEventListener("install", () => self.skipWaiting());
self.addEventListener("activate", (event) => event.waitUntil(self.clients.claim()));

self.addEventListener("fetch", (event) => {
  const request = event.request;
  // A request the browser may answer only from its cache, and other origins'
  // files, stay the browser's.
  if (request.cache === "only-if-cached" && request.mode !== "same-origin") return;
  if (new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fetch(request).then((response) => {
    if (response.status === 0) return response; // opaque: headers cannot be added
    const headers = new Headers(response.headers);
    headers.set("Cross-Origin-Opener-Policy", "same-origin");
    headers.set("Cross-Origin-Embedder-Policy", "require-corp");
    headers.set("Cross-Origin-Resource-Policy", "same-origin");
    return new Response(response.body, {
      status: response.status, statusText: response.statusText, headers: headers });
  }));
});

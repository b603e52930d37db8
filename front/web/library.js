// The calls of the web build's C++ into the page (front/web/web.h): linked
// into warbloom.js with --js-library. Where the program waits or ends, its
// stack is unwound by Asyncify and control goes back to the browser; the
// page's script (page.js) sets Module.webWait, Module.webExit and
// Module.webEnded.
mergeInto(LibraryManager.library, {
  // Back to the browser until the page calls the function it is handed.
  web_js_wait: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.webWait(wakeUp);
    });
  },
  // The program's end: its stack is unwound and never rewound. Once it is
  // unwound, the saved stack is dropped and the page is told.
  web_js_exit: function (code) {
    return Asyncify.handleSleep(function () {
      setTimeout(function () {
        if (Asyncify.currData) {
          _free(Asyncify.currData);
          Asyncify.currData = null;
        }
        Module.webExit(code);
      }, 0);
    });
  },
  web_js_exit__deps: ['free'],
  web_js_ended: function (code) {
    Module.webEnded(code);
  },
});

// result: 2,ReferenceError
// Strict code writes a property the global object already has; an unknown name is the
// ReferenceError.
"use strict";
globalThis.known = 1;
known = 2;
var caught;
try { unknownName = 1; } catch (e) { caught = e.name; }
known + "," + caught;

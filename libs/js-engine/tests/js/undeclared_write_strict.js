// error: Uncaught ReferenceError: u is not defined
"use strict";
u = 5;

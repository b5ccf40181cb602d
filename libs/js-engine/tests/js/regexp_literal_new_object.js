// result: false|object
// Every evaluation of a regular-expression literal creates a new RegExp object.
let a = /x/g;
let b = /x/g;
(a === b) + "|" + typeof a;

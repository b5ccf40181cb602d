// result: 3;1;-3;1.3e+0;3e+1;3;1.00;0.00;1.1e+0;1e+21
// toFixed, toExponential and toPrecision round an exact tie to the larger magnitude; other
// values round their exact binary expansion.
let r = "";
r += (2.5).toFixed(0) + ";";
r += (0.5).toFixed(0) + ";";
r += (-2.5).toFixed(0) + ";";
r += (1.25).toExponential(1) + ";";
r += (25).toExponential(0) + ";";
r += (2.5).toPrecision(1) + ";";
r += (1.005).toFixed(2) + ";";
r += (-0).toFixed(2) + ";";
r += (1.15).toExponential(1) + ";";
r += (1e21).toFixed(2);
r;

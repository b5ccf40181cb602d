// result: ff;-11111111;0.1;z;1.23456e+5;0e+0;1.5e-4;123.5;0.00012;1.2e-7;1.2e+5;10;1.0e+2;1.00e+21;-0.00;true;false;true;false;16;NaN
// Number.prototype's text forms and Number's statics.
let r = "";
r += (255).toString(16) + ";";
r += (-255).toString(2) + ";";
r += (0.5).toString(2) + ";";
r += (35).toString(36.9) + ";";
r += (123456).toExponential() + ";";
r += (0).toExponential() + ";";
r += (0.00015).toExponential(1) + ";";
r += (123.456).toPrecision(4) + ";";
r += (0.000123).toPrecision(2) + ";";
r += (0.0000001234).toPrecision(2) + ";";
r += (123456).toPrecision(2) + ";";
r += (9.99).toPrecision(2) + ";";
r += (99.99).toPrecision(2) + ";";
r += (1e21).toPrecision(3) + ";";
r += (-0.0001).toFixed(2) + ";";
r += Number.isSafeInteger(-0) + ";";
r += Number.isSafeInteger(2 ** 53) + ";";
r += Number.isInteger(5) + ";";
r += Number.isNaN("NaN") + ";";
r += Number("0x10") + ";";
r += Number(undefined);
r;

// result: toString() radix must be an integer between 2 and 36|toFixed() digits argument must be between 0 and 100|toExponential() argument must be between 0 and 100|toPrecision() argument must be between 1 and 100|Number.prototype.toFixed called on a non-number value|NaN|NaN
// The RangeErrors of the formatters and the receiver rule; non-finite receivers leave
// toExponential's and toPrecision's argument alone.
let r = "";
try { (1).toString(37); } catch (e) { r += e.message + "|"; }
try { NaN.toFixed(101); } catch (e) { r += e.message + "|"; }
try { (5).toExponential(101); } catch (e) { r += e.message + "|"; }
try { (5).toPrecision(0); } catch (e) { r += e.message + "|"; }
try { Number.prototype.toFixed.call("1"); } catch (e) { r += e.message + "|"; }
r += NaN.toExponential(200) + "|";
r += NaN.toPrecision(0);
r;

// result: -1;127;255;0;ff;11111111;-ff;31;1000000000000000000000;Receiver is not a BigInt|The number is not an integer and cannot be converted to a BigInt|Cannot convert the string to a BigInt|BigInt.asUintN bits is too large|BigInt is not a constructor
// BigInt conversion, asIntN and asUintN, and the prototype methods.
let r = "";
r += BigInt.asIntN(8, 255n) + ";";
r += BigInt.asIntN(8, -129n) + ";";
r += BigInt.asUintN(8, -1n) + ";";
r += BigInt.asUintN(8, 256n) + ";";
r += (255n).toString(16) + ";";
r += (255n).toString(2.9) + ";";
r += (-255n).toString(16) + ";";
r += BigInt(" 0x1F ") + ";";
r += BigInt(1e21) + ";";
try { BigInt.prototype.toString.call(1); } catch (e) { r += e.message + "|"; }
try { BigInt(1.5); } catch (e) { r += e.message + "|"; }
try { BigInt("1e3"); } catch (e) { r += e.message + "|"; }
try { BigInt.asUintN(2097120, 1n); } catch (e) { r += e.message + "|"; }
try { new BigInt(1); } catch (e) { r += e.message; }
r;

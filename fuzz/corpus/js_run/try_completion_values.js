// result: 1|2|5|caught
let r = "";
let t1 = 0;
try { t1 = 1; } catch (e) { t1 = 2; } finally { t1 = t1; }
r += t1;
let t2 = 0;
try { throw 1; } catch (e) { t2 = e + 1; } finally { }
r += "|" + t2;
let t3 = 0;
try { throw 4; } catch (e) { t3 = e; } finally { t3 = t3 + 1; }
r += "|" + t3;
try { notDeclared; } catch { r += "|caught"; }
r;

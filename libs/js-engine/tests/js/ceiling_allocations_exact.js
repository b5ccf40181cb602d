// result: 5
// max_allocations: 5
// Exactly max_allocations objects are allowed; the realm does not count.
try { missing1; } catch (e) { }
try { missing2; } catch (e) { }
try { missing3; } catch (e) { }
try { missing4; } catch (e) { }
try { missing5; } catch (e) { }
5;

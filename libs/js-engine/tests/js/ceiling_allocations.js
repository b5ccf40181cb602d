// error: Fatal: allocation limit exceeded — execution aborted (excessive object allocation)
// max_allocations: 5
// Every caught native error becomes a new Error object.
try { missing1; } catch (e) { }
try { missing2; } catch (e) { }
try { missing3; } catch (e) { }
try { missing4; } catch (e) { }
try { missing5; } catch (e) { }
try { missing6; } catch (e) { }
try { missing7; } catch (e) { }
try { missing8; } catch (e) { }

// error: Uncaught TypeError: Cannot mix BigInt and other types, use explicit conversions
1n + 1;

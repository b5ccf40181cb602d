// result: 123,-255,0,5,999,7
// Without Intl, toLocaleString reads no radix: its locales and options are ignored and the
// text is toString()'s.
[(123n).toLocaleString("en-US"), (-255n).toLocaleString("en-US", { useGrouping: false }),
 (0n).toLocaleString(), Object(5n).toLocaleString(16), (999n).toLocaleString(undefined, {}),
 (7).toLocaleString("en-US")].join();

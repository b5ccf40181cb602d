// result: undefined NaN Infinity object
`${undefined} ${NaN} ${Infinity} ${typeof globalThis}`;

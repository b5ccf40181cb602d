// result: 3|-3|1|2|-3|true|false|bigint
`${7n / 2n}|${-7n / 2n}|${-7n % 2n * -1n}|${5n >> 1n}|${-5n >> 1n}|${1n < 2}|${'x' == 0n}|${typeof 1n}`;

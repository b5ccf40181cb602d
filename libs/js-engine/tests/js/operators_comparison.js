// result: true|false|false|true|true|true|true|false|true|false|true
`${null >= 0}|${undefined < 1}|${NaN <= NaN}|${"\u{1F600}" > "\uFF61"}|${"a" < "b"}|${"10" < "9"}|${"10" > 9}|${null == 0}|${null == undefined}|${NaN === NaN}|${"1" == 1}`;

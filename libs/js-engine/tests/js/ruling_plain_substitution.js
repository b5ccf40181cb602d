// result: aacc|a$1c|a[b]c|a$c|a$<x>c|babb
// The plain-string paths expand templates with GetSubstitution: no captures, no groups.
'abc'.replace('b', "$`$'") + '|' + 'abc'.replace('b', '$1') + '|' +
  'abc'.replace('b', '[$&]') + '|' + 'abc'.replace('b', '$$') + '|' +
  'abc'.replace('b', '$<x>') + '|' + 'ab'.replaceAll('', "$'").slice(1, 7);

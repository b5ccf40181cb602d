// result: -a-b-c-|-|-a-😀-
// replaceAll with an empty search value inserts at every code-point boundary.
'abc'.replaceAll('', '-') + '|' + ''.replaceAll('', '-') + '|' + 'a😀'.replaceAll('', '-');

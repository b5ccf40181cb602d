// result: -000001-01-02 true|+010000-12-31 true|0005-06-07 true|12:34:56.789123456 true|00:00:00 true|-271821-04-19T00:00:00.000000001 true|2020-02-29T23:59:59.5 true|-271821-04 true|+275760-09 true|02-29 true|12-25 true|-P1Y2M3W4DT5H6M7.00800901S true|PT0S true|PT2500000000000H true|P4294967295Y true
// from(x.toString()) gives back an equal value for every Plain type and Duration.
function dur(d) { return Temporal.Duration.from(d.toString()).toString() === d.toString(); }
function check(v, cls) { var s = v.toString(); return s + " " + cls.from(s).equals(v); }
function checkDuration(d) { return d.toString() + " " + dur(d); }
var D = Temporal.PlainDate, T = Temporal.PlainTime, DT = Temporal.PlainDateTime;
var YM = Temporal.PlainYearMonth, MD = Temporal.PlainMonthDay, Du = Temporal.Duration;
var r = check(new D(-1, 1, 2), D) +
  "|" + check(new D(10000, 12, 31), D) +
  "|" + check(new D(5, 6, 7), D) +
  "|" + check(new T(12, 34, 56, 789, 123, 456), T) +
  "|" + check(new T(), T) +
  "|" + check(new DT(-271821, 4, 19, 0, 0, 0, 0, 0, 1), DT) +
  "|" + check(new DT(2020, 2, 29, 23, 59, 59, 500), DT) +
  "|" + check(new YM(-271821, 4), YM) +
  "|" + check(new YM(275760, 9), YM) +
  "|" + check(new MD(2, 29), MD) +
  "|" + check(new MD(12, 25), MD) +
  "|" + checkDuration(new Du(-1, -2, -3, -4, -5, -6, -7, -8, -9, -10)) +
  "|" + checkDuration(new Du()) +
  "|" + checkDuration(new Du(0, 0, 0, 0, 2.5e12)) +
  "|" + checkDuration(new Du(4294967295));
r;

"""Reference of the billing computation and the six invoices in decimal
arithmetic, written from the billing rules (not from the C++ code).

Reads one JSON case per line (settings and period in the aggregates' units),
prints one line of figures per case."""
import json
import sys
from decimal import Decimal as Dm, getcontext

getcontext().prec = 50
ZERO, ONE = Dm(0), Dm(1)


def d(x):
    return Dm(repr(x)) if isinstance(x, float) else Dm(x)


def demand_rule(dc, dr, dq, res, group, test):
    if dc == 0 or test:
        return dr, ZERO, ZERO
    r = dr / dc
    if res == 1:
        t = Dm("1.05") if group <= 2 else Dm("1.10")
        if r > t:
            b, x, ref = dc, dr - dc, dr
        elif r > 1:
            b, x, ref = dr, ZERO, dr
        else:
            b, x, ref = dc, ZERO, dc
    else:
        if r > Dm("1.05"):
            b, x, ref = dr, dr - dc, dr
        elif r > 1:
            b, x, ref = dr, ZERO, dr
        else:
            b, x, ref = dc, ZERO, dc
    v = dq - ref
    return b, x, (v if v >= 0 else ZERO)


def compute(case):
    p = {k: (d(v) if isinstance(v, (int, float)) and not isinstance(v, bool) else v) for k, v in case["pars"].items()}
    per = {k: [d(x) / 1000 for x in v] for k, v in case["period"].items()}
    R = int(p["NormativeResolution"])
    S = int(case["season"])
    group = int(p["TariffGroup"])
    test = bool(case["pars"]["TestPeriod"])
    P, C, I = p["Pis"], p["Cofins"], p["Icms"]
    AP, AC = p["FreeMarketPis"], p["FreeMarketCofins"]
    mode = int(p["IcmsOnDemand"])
    if mode == 3 and R == 1:
        mode = 2
    DM, CDM, AE, XE = per["DemandMax"], per["CorrectedDemandMax"], per["ActiveEnergy"], per["ExcessReactiveEnergy"]

    def rate(x):
        return x > 0 and x != 1
    pis_all = P / (1 - P - C - I) if rate(P) else ZERO
    pis_wc = P / (1 - P - C) if rate(P) else ZERO
    cof_all = C / (1 - P - C - I) if rate(C) else ZERO
    cof_wp = C / (1 - P - C) if rate(C) else ZERO
    icms_all = I / (1 - P - C - I) if rate(I) else ZERO
    tax_all = cof_all + pis_all + icms_all
    KT = (I / (1 - I)) / (1 - AP - AC)
    KI = (1 / (1 - I)) * (1 + (I / (1 - I)) * (AC + AP) / (1 - AP - AC))
    taxes_in = bool(case["pars"]["TaxesInPrices"])
    DF = UDF = EF = FEF = TF = ONE
    if taxes_in:
        full, no_icms = 1 / (1 - P - C - I), 1 / (1 - P - C)
        EF = TF = full
        FEF = (AC + AP) * KT + 1 + KI * I
        if mode == 0:
            DF = UDF = full
        elif mode == 1:
            DF, UDF = full, no_icms
        else:
            DF = UDF = no_icms
            if mode == 3:
                TF = no_icms
    flag_price = {0: ZERO, 1: EF * p["YellowFlagPrice"] / 1000, 2: EF * p["RedFlagPrice"] / 1000}[int(p["TariffFlag"])]
    flag_in_price = bool(case["pars"]["FlagInEnergyPrice"])
    flag_total = ZERO if flag_in_price else flag_price * (AE[1] + AE[4])
    F = flag_price if (R == 3 and flag_in_price) else ZERO
    fixed = (AE[0] + XE[0]) * (p["EaeeePrice"] + p["EcePrice"]) / 1000 + p["PublicLightingFee"]
    extra_other = p["FineValue"] - p["DiscountValue"]

    def totals(U, N, E_te, E_tusd, extra, fm_energy=ZERO, fm_charges=ZERO):
        # E_te: energy over EF; E_tusd: TUSD energy over TF, apart only in mode 3.
        e = E_te + E_tusd
        if mode == 0:
            pis, cof, icms = pis_all * (U + N + e), cof_all * (U + N + e), icms_all * (U + N + e)
        elif mode == 1:
            pis = (U + e) * pis_all + N * pis_wc
            cof = (U + e) * cof_all + N * cof_wp
            icms = (U + e) * icms_all
        elif mode == 2:
            pis = (U + N) * pis_wc + e * pis_all
            cof = (U + N) * cof_wp + e * cof_all
            icms = e * icms_all
        else:
            spared = U + N + E_tusd
            pis = spared * pis_wc + E_te * pis_all
            cof = spared * cof_wp + E_te * cof_all
            icms = E_te * icms_all
        supply = N + U + e + fm_energy
        taxes = fixed + pis + cof + icms + fm_charges
        total = taxes + supply + extra_other + extra
        return {"PisValue": pis, "CofinsValue": cof, "IcmsValue": icms, "SupplyValue": supply,
                "TaxesValue": taxes, "TotalValue": total,
                "TotalAverageCost": total * 1000 / AE[0] if AE[0] != 0 else ZERO}

    def energy_split(all_amount, tusd_amount):
        if mode == 3:
            return (all_amount - tusd_amount) / EF, tusd_amount / TF
        return all_amount / EF, ZERO

    def embedded(price, billed, reg):
        amount = (billed - reg) * price * UDF / DF + reg * price
        return (amount / billed if billed != 0 else price), amount

    out = {}
    seas = (lambda a, b: b if S == 1 else a)
    b1 = EF * p["B1EnergyPrice"] / 1000

    # Blue
    bdp, bxp, bvp = demand_rule(p["BlueDemandPeak"] / 1000, DM[1], CDM[1], R, group, test)
    bdo, bxo, bvo = demand_rule(p["BlueDemandOffPeak"] / 1000, DM[4], CDM[4], R, group, test)
    dpp, dpo = DF * p["BlueDemandPricePeak"], DF * p["BlueDemandPriceOffPeak"]
    blue_step4_off = dpo
    tusd_p = tusd_o = te_p = te_o = ZERO
    if R == 1:
        xpp, xpo, vpp, vpo = 3 * dpp, 3 * dpo, dpp, dpo
        epp = EF * seas(p["BlueEnergyPeakA"], p["BlueEnergyPeakB"]) / 1000
        epo = EF * seas(p["BlueEnergyOffPeakA"], p["BlueEnergyOffPeakB"]) / 1000
        rpp, rpo = epp, epo
    else:
        xpp, xpo, vpp, vpo = 2 * dpp, 2 * dpo, dpo, dpo
        tusd_p, tusd_o = TF * p["BlueEnergyPeakA"] / 1000, TF * p["BlueEnergyOffPeakA"] / 1000
        te_p, te_o = EF * p["BlueEnergyPeakB"] / 1000 + F, EF * p["BlueEnergyOffPeakB"] / 1000 + F
        epp, epo = tusd_p + te_p, tusd_o + te_o
        rpp = rpo = b1
    ev_p, ev_fp = epp * AE[1], epo * AE[4]
    U = (dpp * DM[1] + dpo * DM[4] + xpp * bxp + xpo * bxo + vpp * bvp + vpo * bvo) / DF
    N = ((bdo - DM[4]) * dpo + (bdp - DM[1]) * dpp) / DF
    e_te, e_tusd = energy_split(ev_p + ev_fp + rpp * XE[1] + rpo * XE[4] + flag_total, tusd_p * AE[1] + tusd_o * AE[4])
    out["Blue"] = totals(U, N, e_te, e_tusd, p["BlueExtraValue1"] + p["BlueExtraValue2"])
    blue_te_p, blue_te_o, blue_ep, blue_eo = te_p, te_o, epp, epo
    shown_p, _ = embedded(dpp, bdp, DM[1]) if taxes_in else (dpp, 0)
    shown_o, _ = embedded(dpo, bdo, DM[4]) if taxes_in else (dpo, 0)
    out["Blue"]["DemandPricePeak"], out["Blue"]["DemandPriceOffPeak"] = shown_p, shown_o

    def one_demand(contracted, price):
        b, x, v = demand_rule(contracted / 1000, DM[0], CDM[0], R, group, test)
        dp = DF * price
        xp = (3 if R == 1 else 2) * dp
        vp = dp if R == 1 else blue_step4_off
        U = (dp * DM[0] + xp * x + vp * v) / DF
        N = (b - DM[0]) * dp / DF
        return U, N, dp, b

    # Green
    U, N, gdp, gb = one_demand(p["GreenDemand"], p["GreenDemandPrice"])
    tusd_p = tusd_o = ZERO
    if R == 1:
        epp = EF * seas(p["GreenEnergyPeakA"], p["GreenEnergyPeakB"]) / 1000
        epo = EF * seas(p["GreenEnergyOffPeakA"], p["GreenEnergyOffPeakB"]) / 1000
        rpp, rpo = epp, epo
    else:
        tusd_p, tusd_o = TF * p["GreenEnergyPeakA"] / 1000, TF * p["GreenEnergyOffPeakA"] / 1000
        epp = tusd_p + EF * p["GreenEnergyPeakB"] / 1000 + F
        epo = tusd_o + EF * p["GreenEnergyOffPeakB"] / 1000 + F
        rpp = rpo = b1
    green_ep, green_eo = epp, epo
    e_te, e_tusd = energy_split(epp * AE[1] + epo * AE[4] + rpp * XE[1] + rpo * XE[4] + flag_total,
                                tusd_p * AE[1] + tusd_o * AE[4])
    out["Green"] = totals(U, N, e_te, e_tusd, p["GreenExtraValue1"] + p["GreenExtraValue2"])

    # Conventional
    U, N, _, _ = one_demand(p["ConventionalDemand"], p["ConventionalDemandPrice"])
    tusd = ZERO
    if R == 1:
        ep = EF * p["ConventionalEnergyA"] / 1000
        rp = ep
    else:
        tusd = TF * p["ConventionalEnergyA"] / 1000
        ep = tusd + EF * p["ConventionalEnergyB"] / 1000 + F
        rp = b1
    e_te, e_tusd = energy_split(ep * AE[0] + rp * XE[0] + flag_total, tusd * AE[0])
    out["Conventional"] = totals(U, N, e_te, e_tusd, p["ConventionalExtraValue1"] + p["ConventionalExtraValue2"])

    # Special
    U, N, _, _ = one_demand(p["SpecialDemand"], p["SpecialDemandPrice"])
    sp1, sp2 = EF * p["SpecialEnergyPrice1"] / 1000, EF * p["SpecialEnergyPrice2"] / 1000
    tusd_peak = tusd_o = ZERO
    if R == 1:
        epp = EF * seas(p["SpecialEnergyPeakA"], p["SpecialEnergyPeakB"]) / 1000
        epo = EF * seas(p["SpecialEnergyOffPeakA"], p["SpecialEnergyOffPeakB"]) / 1000
        rpp, rpo = epp, epo
    else:
        tusd_peak = TF * p["SpecialEnergyPeakA"] / 1000
        epp = tusd_peak + EF * p["SpecialEnergyPeakB"] / 1000 + F
        tusd_o = TF * p["SpecialEnergyOffPeakA"] / 1000
        epo = tusd_o + EF * p["SpecialEnergyOffPeakB"] / 1000 + F
        rpp = rpo = b1
    l1, l2, mn = p["SpecialLimit1"] / 1000, p["SpecialLimit2"] / 1000, p["SpecialMinimumBilling"] / 1000
    ep = max(AE[1], mn)
    t1, t2 = (l1 > 0 or sp1 > 0), (l2 > 0 or sp2 > 0)
    normal, s1, s2 = ep, ZERO, ZERO
    if l1 > l2:
        if t2 and ep > l2:
            normal, s2 = l2, ep - l2
        if t1:
            if normal > l1:
                normal, s1 = l1, ep - l1
            elif ep > l1:
                s2, s1 = l1 - l2, ep - l1
    else:
        if t1 and ep > l1:
            normal, s1 = l1, ep - l1
        if t2:
            if normal > l2:
                normal, s2 = l2, ep - l2
            elif ep > l2:
                s1, s2 = l2 - l1, ep - l2
    e_te, e_tusd = energy_split(epp * normal + sp1 * s1 + sp2 * s2 + epo * AE[4] + rpp * XE[1] + rpo * XE[4]
                                + flag_total, tusd_peak * normal + tusd_o * AE[4])
    out["Special"] = totals(U, N, e_te, e_tusd, p["SpecialExtraValue1"] + p["SpecialExtraValue2"])
    out["Special"]["EnergyNormal"] = normal
    regulated = [out[k]["TotalValue"] for k in ("Blue", "Green", "Conventional", "Special")]

    disc = p["FreeMarketTusdDiscount"]
    icms_eff = bool(case["pars"]["FreeMarketIcmsOnEffectivePrice"])
    taxes_disc = bool(case["pars"]["FreeMarketTaxesOnTusdDiscount"])

    def energy_taxes(M):
        if icms_eff:
            return KT * AP * M, KT * AC * M, KI * I * M
        r = (P if AP > 0 else ZERO) + (C if AC > 0 else ZERO)
        G = 1 / (1 - r - I)
        B = (blue_te_o * AE[4] + blue_te_p * AE[1] + flag_total) / EF
        return (G * P * B if AP > 0 else ZERO), (G * C * B if AC > 0 else ZERO), G * I * B

    def discount_taxes(demand, energy):
        if mode == 3:
            return energy * pis_wc, energy * cof_wp, ZERO
        s = demand + energy
        return s * pis_all, s * cof_all, s * icms_all

    def close(name, U, N, e_te, e_tusd, M, price, disc_taxes, extra):
        et = energy_taxes(M)
        charges = sum(disc_taxes) + sum(et) + p["FreeMarketConnectionCharge"] + p["FreeMarketCceeContribution"]
        t = totals(U, N, e_te, e_tusd, extra, M, charges)
        X = t["TotalValue"] - M - sum(et)
        eq = []
        for T in regulated:
            L = (T - X) / ((AC + AP) * KT + 1 + KI * I) if icms_eff else T - X - sum(et)
            eq.append(L / AE[0] * 1000 if AE[0] != 0 else ZERO)
        t["EquivalentPrice"] = eq
        shown = price
        Q = AE[1] + AE[4]
        if taxes_in and Q != 0:
            shown = (Q * price / FEF + sum(et)) / Q
        t["EnergyPrice"] = shown
        out[name] = t

    # FreeBlue
    fdp, fxp, fvp = demand_rule(p["FreeBlueDemandPeak"] / 1000, DM[1], CDM[1], R, group, test)
    fdo, fxo, fvo = demand_rule(p["FreeBlueDemandOffPeak"] / 1000, DM[4], CDM[4], R, group, test)
    aP, bP = p["FreeBlueDemandPricePeak"], p["FreeBlueDemandPricePeakFull"]
    aF, bF = p["FreeBlueDemandPriceOffPeak"], p["FreeBlueDemandPriceOffPeakFull"]
    pp, ppu = ((1 - disc) * aP + bP) * DF, (aP + bP) * DF
    po, pou = ((1 - disc) * aF + bF) * DF, (aF + bF) * DF
    tp, to = TF * p["FreeBlueTusdPeak"] / 1000, TF * p["FreeBlueTusdOffPeak"] / 1000
    price = FEF * p["FreeBlueEnergyPrice"] / 1000
    k = 3 if R == 1 else 2
    xpp, xpo = (bP + aP) * DF * k, (bF + aF) * DF * k
    if R == 1:
        vpp, vpo, rpp, rpo = (bP + aP) * DF, (bF + aF) * DF, blue_ep, blue_eo
    else:
        vpp = vpo = (bF + aF) * DF
        rpp = rpo = b1
    U = (po * DM[4] + pp * DM[1] + xpp * fxp + xpo * fxo + vpp * fvp + vpo * fvo) / DF
    N = ((fdp - DM[1]) * pp + (fdo - DM[4]) * po) / DF
    e_te, e_tusd = energy_split(to * AE[4] + tp * AE[1] + rpp * XE[1] + rpo * XE[4], to * AE[4] + tp * AE[1])
    M = (price * AE[4] + price * AE[1]) / FEF
    dt = (ZERO, ZERO, ZERO)
    if taxes_disc:
        if mode == 0:
            dd = (fdp * ppu - pp * fdp) / DF + (fdo * pou - po * fdo) / DF
        elif mode == 1:
            dd = (ppu - pp) * DM[1] / DF + (pou - po) * DM[4] / DF
        else:
            dd = ZERO
        dt = discount_taxes(dd, ZERO)
    close("FreeBlue", U, N, e_te, e_tusd, M, price, dt, p["FreeBlueExtraValue1"] + p["FreeBlueExtraValue2"])

    # FreeGreen
    gb, gx, gv = demand_rule(p["FreeGreenDemand"] / 1000, DM[0], CDM[0], R, group, test)
    a, b = p["FreeGreenDemandPrice"], p["FreeGreenDemandPriceFull"]
    dp, dpu = ((1 - disc) * a + b) * DF, (b + a) * DF
    tpk, tof = p["FreeGreenTusdPeak"], p["FreeGreenTusdOffPeak"]
    tpu = TF * tpk / 1000
    tp = ((tpk - tof) * (1 - disc) + tof) * TF / 1000 if R == 3 else tpu
    to = TF * tof / 1000
    price = FEF * p["FreeGreenEnergyPrice"] / 1000
    xp = (b + a) * DF * (3 if R == 1 else 2)
    vp = (b + a) * DF
    rpp, rpo = (green_ep, green_eo) if R == 1 else (b1, b1)
    U = (dp * DM[0] + xp * gx + vp * gv) / DF
    N = (gb - DM[0]) * dp / DF
    e_te, e_tusd = energy_split(tp * AE[1] + to * AE[4] + rpp * XE[1] + rpo * XE[4], tp * AE[1] + to * AE[4])
    M = (price * AE[4] + price * AE[1]) / FEF
    dt = (ZERO, ZERO, ZERO)
    if taxes_disc:
        dd = {0: (gb * dpu - dp * gb) / DF, 1: (dpu - dp) * DM[0] / DF}.get(mode, ZERO)
        de = (AE[1] * tpu - tp * AE[1]) / (TF if mode == 3 else EF)
        dt = discount_taxes(dd, de)
    close("FreeGreen", U, N, e_te, e_tusd, M, price, dt, p["FreeGreenExtraValue1"] + p["FreeGreenExtraValue2"])
    return out


FIELDS = ("PisValue", "CofinsValue", "IcmsValue", "SupplyValue", "TaxesValue", "TotalValue", "TotalAverageCost")


def row(out):
    """The figures of one case in a fixed order, space separated."""
    values = []
    for name in ("Blue", "Green", "Conventional", "Special", "FreeBlue", "FreeGreen"):
        values += [out[name][f] for f in FIELDS]
    values += [out["Blue"]["DemandPricePeak"], out["Blue"]["DemandPriceOffPeak"], out["Special"]["EnergyNormal"]]
    for name in ("FreeBlue", "FreeGreen"):
        values += out[name]["EquivalentPrice"] + [out[name]["EnergyPrice"]]
    return " ".join(repr(float(v)) for v in values)


for line in open(sys.argv[1], encoding="utf-8"):
    if line.strip():
        print(row(compute(json.loads(line))))
